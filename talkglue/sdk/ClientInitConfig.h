#pragma once

#include <json/json.h>

#include <string>

namespace nim {

// Prefix of the thumbnail files the runtime makes of preloaded images.
inline constexpr char kDefaultImageThumbPrefix[] = "thumb_";

// Settings of the IM client, handed to the runtime as JSON at start-up.
struct ClientInitConfig {
    // Sent in "global_config".
    std::string db_encrypt_key_;
    bool preload_attach_ = true;
    int preload_image_quality_ = -1;
    std::string preload_image_resize_;
    std::string preload_image_name_template_ = kDefaultImageThumbPrefix;
    int sdk_log_level_ = 5;
    bool sync_session_ack_ = true;
    int login_retry_max_times_ = 0;
    // Carried by the record, never sent to the runtime.
    int reserved_int_ = 30;
    bool use_https_ = false;
    bool team_notification_unread_count_ = false;
    bool reset_unread_count_when_recall_ = false;
    bool animated_image_thumbnail_enabled_ = false;
    bool client_antispam_ = false;
    bool team_msg_ack_ = false;
    bool need_update_lbs_before_relogin_ = false;
    bool caching_markread_enabled_ = false;
    unsigned int caching_markread_time_ = 1000;
    unsigned int caching_markread_count_ = 10;
    bool enable_user_datafile_backup_ = true;
    bool enable_user_datafile_restore_ = false;
    bool enable_user_datafile_defrestoreproc_ = false;
    std::string user_datafile_localbackup_folder_;

    // Sent in the root object, only when not empty.
    std::string server_conf_file_path_;

    // Sends the "private_server_setting" object below (and the statistics flag).
    bool use_private_server_ = false;
    std::string lbs_;
    std::string nos_lbs_;
    std::string link_;
    std::string nos_uploader_;
    std::string nos_uploader_host_;
    std::string module_;
    int version_ = 0;
    std::string nos_downloader_;
    std::string nos_accelerate_host_;
    std::string nos_accelerate_;
    std::string nt_server_;
    // Sent in "global_config" with the private-server settings only.
    bool is_upload_statistics_data_ = true;

    // The settings object of "nim_client_init" for the given application key.
    Json::Value ToSettingsJson(const std::string& appKey) const;
};

}  // namespace nim
