/*
 * Builds the JSON settings object from a ClientInitConfig: most fields go under "global_config",
 * the server configuration path is added at the root only when set, and the private-server
 * addresses go under "private_server_setting" only when use_private_server_ is on.
 */
#include "sdk/ClientInitConfig.h"

namespace nim {

Json::Value ClientInitConfig::ToSettingsJson(const std::string& appKey) const {
    Json::Value root(Json::objectValue);
    Json::Value global(Json::objectValue);
    global["db_encrypt_key"] = db_encrypt_key_;
    global["preload_attach"] = preload_attach_;
    global["preload_image_quality"] = preload_image_quality_;
    global["preload_image_resize"] = preload_image_resize_;
    global["preload_image_name_template"] = preload_image_name_template_;
    global["sdk_log_level"] = sdk_log_level_;
    global["sync_session_ack"] = sync_session_ack_;
    global["login_retry_max_times"] = login_retry_max_times_;
    global["use_https"] = use_https_;
    global["team_notification_unread_count"] = team_notification_unread_count_;
    global["reset_unread_count_when_recall"] = reset_unread_count_when_recall_;
    global["animated_image_thumbnail_enabled"] = animated_image_thumbnail_enabled_;
    global["client_antispam"] = client_antispam_;
    global["team_msg_ack"] = team_msg_ack_;
    global["need_update_lbs_befor_relogin"] = need_update_lbs_before_relogin_;
    global["caching_markread_enabled"] = caching_markread_enabled_;
    global["caching_markread_time"] = caching_markread_time_;
    global["caching_markread_count"] = caching_markread_count_;
    global["enable_user_datafile_backup"] = enable_user_datafile_backup_;
    global["enable_user_datafile_restore"] = enable_user_datafile_restore_;
    global["enable_user_datafile_defrestoreproc"] = enable_user_datafile_defrestoreproc_;
    global["user_datafile_localbackup_folder"] = user_datafile_localbackup_folder_;

    // An empty path leaves the key out entirely rather than sending an empty string.
    if (!server_conf_file_path_.empty()) {
        root["server_conf_file_path"] = server_conf_file_path_;
    }
    // When this flag is off, neither the server object nor "is_upload_statistics_data" appears, so
    // the runtime gets no value for either.
    if (use_private_server_) {
        Json::Value server(Json::objectValue);
        server["lbs"] = lbs_;
        server["nos_lbs"] = nos_lbs_;
        server["link"] = link_;
        server["nos_uploader"] = nos_uploader_;
        server["nos_uploader_host"] = nos_uploader_host_;
        server["module"] = module_;
        server["version"] = version_;
        server["nos_downloader"] = nos_downloader_;
        server["nos_accelerate_host"] = nos_accelerate_host_;
        server["nos_accelerate"] = nos_accelerate_;
        server["nt_server"] = nt_server_;
        root["private_server_setting"] = server;
        global["is_upload_statistics_data"] = is_upload_statistics_data_;
    }
    // Attached only after the private-server branch: Json::Value assignment copies, so attaching
    // `global` earlier would drop the statistics flag written inside that branch.
    root["global_config"] = global;
    // Written last, so this key overwrites any earlier root "app_key".
    root["app_key"] = appKey;
    return root;
}

}  // namespace nim
