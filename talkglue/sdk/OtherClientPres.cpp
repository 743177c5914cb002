/*
 * Reads the runtime's JSON descriptions of the account's other online devices, either one object
 * or a whole array appended to a caller's list.
 */
#include "sdk/OtherClientPres.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void OtherClientPres::FromJsonValue(const Json::Value& value) {
    app_account_ = AsText(Member(value, "app_account"));
    client_type_ = AsInt32(Member(value, "client_type"));
    client_os_ = AsText(Member(value, "client_os"));
    // Keys are the runtime's and differ from the field names in two places: "mac" fills
    // mac_address_ and "custom_tag" fills custom_data_.
    mac_address_ = AsText(Member(value, "mac"));
    device_id_ = AsText(Member(value, "device_id"));
    login_time_ = AsInt64(Member(value, "login_time"));
    custom_data_ = AsText(Member(value, "custom_tag"));
}

void OtherClientPres::AppendFromJsonArray(const Json::Value& value,
                                          std::list<OtherClientPres>& list) {
    if (!value.isArray()) {
        return;
    }
    for (const auto& item : value) {
        OtherClientPres client;
        client.FromJsonValue(item);
        list.push_back(client);
    }
}

}  // namespace nim
