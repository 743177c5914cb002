/*
 * Binds the runtime's message-log C functions to MsgLog's methods. Each asynchronous method hands
 * ImCall the runtime function's name, the user function and one of the C callbacks in this file;
 * that callback drops the extension text, turns the runtime's texts into strings or parsed
 * records, and passes them on to the user function. Several methods reject an empty id or a limit
 * below 1 and return false before anything reaches the runtime. Imports and backups build their
 * own heap records, because the runtime takes two user data for an import and a whole option block
 * for a backup. The status-changed function lives in one process-wide holder shared by registering
 * and clearing.
 */
#include "sdk/MsgLog.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "sdk/BackupExportOption.h"
#include "sdk/BackupImportOption.h"
#include "sdk/BackupTrampolines.h"
#include "sdk/CallPattern.h"
#include "sdk/Convert.h"
#include "sdk/JsonText.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using ImCall = detail::CallPattern<SDKInstance>;

// C callback shapes of the family.
using CodeCb = void (*)(int code, const char* ext, const void* userData);
using CodeTextCb = void (*)(int code, const char* text, const char* ext, const void* userData);
using CodeTextTypeCb = void (*)(int code, const char* text, int sessionType, const char* ext,
                                const void* userData);
using QueryCb = void (*)(int code, const char* id, int sessionType, const char* result,
                         const char* ext, const void* userData);
using ByIdCb = void (*)(int code, const char* msgId, const char* result, const char* ext,
                        const void* userData);
using StatusCb = void (*)(int code, const char* result, const char* ext, const void* userData);
using HistoryOnlineCb = void (*)(int code, const char* text, const void* userData);
using ImportProgressCb = void (*)(std::int64_t first, std::int64_t second, const char* ext,
                                  const void* userData);

// The runtime's functions.
using QueryMsgFn = void (*)(const char* accountId, int type, int limit, std::int64_t anchorTime,
                            const char* ext, QueryCb cb, const void* userData);
using QueryByIdFn = void (*)(const char* clientMsgId, const char* ext, ByIdCb cb,
                             const void* userData);
using QueryOnlineFn = void (*)(const char* id, int type, int limit, std::int64_t first,
                               std::int64_t second, std::int64_t third, bool firstFlag,
                               bool secondFlag, const char* ext, QueryCb cb, const void* userData);
using QueryByOptionsFn = void (*)(int scope, const char* ids, int limit, std::int64_t fromTime,
                                  std::int64_t endTime, const char* endClientMsgId, int first,
                                  int second, const char* text, const char* ext, QueryCb cb,
                                  const void* userData);
using QueryOfTypesFn = void (*)(int scope, const char* id, int limit, std::int64_t fromTime,
                                std::int64_t endTime, const char* endClientMsgId, int value,
                                const char* types, const char* ext, QueryCb cb,
                                const void* userData);
// The runtime answers with a one-byte boolean.
using QueryFlagFn = bool (*)(const char* msgJson, const char* ext);
using SendReceiptFn = void (*)(const char* msgJson, const char* ext, StatusCb cb,
                               const void* userData);
using RegStatusFn = void (*)(const char* ext, StatusCb cb, const void* userData);
using IdTypeFn = void (*)(const char* accountId, int type, const char* ext, CodeTextTypeCb cb,
                          const void* userData);
using IdIntFn = void (*)(const char* msgId, int value, const char* ext, CodeTextCb cb,
                         const void* userData);
using IdTextFn = void (*)(const char* msgId, const char* text, const char* ext, CodeTextCb cb,
                          const void* userData);
using InsertFn = void (*)(const char* talkId, const char* msgJson, bool flag, const char* ext,
                          CodeTextCb cb, const void* userData);
using DeleteFn = void (*)(const char* sessionId, int type, const char* msgId, const char* ext,
                          CodeTextCb cb, const void* userData);
using DeleteByTypeFn = void (*)(bool flag, int type, const char* ext, CodeTextTypeCb cb,
                                const void* userData);
using DeleteAllFn = void (*)(bool flag, const char* ext, CodeCb cb, const void* userData);
using DeleteHistoryOnlineFn = void (*)(const char* accountId, bool flag, const char* ext,
                                       HistoryOnlineCb cb, const void* userData);
using ExtCodeFn = void (*)(const char* ext, CodeCb cb, const void* userData);
using ExportFn = void (*)(const char* path, const char* ext, CodeCb cb, const void* userData);
using ImportFn = void (*)(const char* path, const char* ext, CodeCb resultCb,
                          const void* resultUserData, ImportProgressCb progressCb,
                          const void* progressUserData);
using ExportBackupFn = bool (*)(MsgLog::BackupExportOption::Block* option);
using ImportBackupFn = bool (*)(MsgLog::BackupImportOption::Block* option);
using CancelBackupFn = void (*)();

// Every message type the runtime knows, in the order a filter lists them.
const std::vector<std::int32_t> kAllMessageTypes{0, 1, 2, 3, 4, 5, 6, 10, 11, 100};

// The runtime's extension text is ignored; only the code reaches the DBFunctionCallback.
void OnCode(int code, const char*, const void* userData) {
    detail::RunOnce<MsgLog::DBFunctionCallback>(userData, code);
}

// The result text passes through SafeString before reaching the user function.
void OnCodeText(int code, const char* text, const char*, const void* userData) {
    detail::RunOnce<MsgLog::ModifySingleMessageCallback>(userData, code, SafeString(text));
}

// Code, text and session type reach the user function in the runtime's order; only the extension
// is dropped.
void OnCodeTextType(int code, const char* text, int sessionType, const char*,
                    const void* userData) {
    detail::RunOnce<MsgLog::ModifyMultipleMessageCallback>(userData, code, SafeString(text),
                                                           sessionType);
}

// Both the session id and the result text pass through SafeString; the result stays unparsed JSON
// text for the user function.
void OnQuery(int code, const char* id, int sessionType, const char* result, const char*,
             const void* userData) {
    detail::RunOnce<MsgLog::QueryMsgCallback>(userData, code, SafeString(id), sessionType,
                                              SafeString(result));
}

// Unlike OnQuery, the user function receives an IMMessage filled by ReadMessageText from the
// result text, not the text itself.
void OnById(int code, const char* msgId, const char* result, const char*, const void* userData) {
    IMMessage message;
    ReadMessageText(SafeString(result), message);
    detail::RunOnce<MsgLog::QuerySingleMsgCallback>(userData, code, SafeString(msgId), message);
}

// Answers SendReceipt: the result text becomes a MessageStatusChangedResult carrying the runtime's
// code before the user function sees it.
void OnReceiptSent(int code, const char* result, const char*, const void* userData) {
    detail::RunOnce<MsgLog::MessageStatusChangedCallback>(
        userData, ParseMessageStatusChanged(code, SafeString(result)));
}

// Same parse as OnReceiptSent, but the user data is the function registered through statusHolder,
// reached through RunHeld rather than RunOnce.
void OnStatusChanged(int code, const char* result, const char*, const void* userData) {
    detail::RunHeld<MsgLog::MessageStatusChangedCallback>(
        userData, ParseMessageStatusChanged(code, SafeString(result)));
}

// This shape has no extension parameter: the user data follows the text directly.
void OnHistoryOnline(int code, const char* text, const void* userData) {
    detail::RunOnce<MsgLog::DeleteHistoryOnlineCallback>(userData, code, SafeString(text));
}

// The result user data of an import: the result function and the progress copy,
// which the runtime no longer calls once the result has come.
struct ImportResult {
    // Called with the code alone; it may be empty, and then the block serves only to release the
    // progress copy.
    MsgLog::DBFunctionCallback result;
    // Null when ImportDb was given no progress function; otherwise owned by this block once the
    // runtime holds it.
    const MsgLog::ImportDbPrgCallback* progress = nullptr;
};

void OnImportResult(int code, const char*, const void* userData) {
    // Taking ownership first frees the block on every path, including when the result function is
    // empty.
    std::unique_ptr<const ImportResult> block(static_cast<const ImportResult*>(userData));
    // Null only when ImportDb had neither a result nor a progress function, so nothing needs
    // freeing.
    if (!block) {
        return;
    }
    // Owned here from now on, so the copy made in ImportDb is freed even when block->result is
    // empty.
    std::unique_ptr<const MsgLog::ImportDbPrgCallback> progress(block->progress);
    if (block->result) {
        block->result(code);
    }
}

void OnImportProgress(std::int64_t first, std::int64_t second, const char*, const void* userData) {
    // The user data is the same copy that OnImportResult frees through the result block.
    detail::RunKept<MsgLog::ImportDbPrgCallback>(userData, first, second);
}

// Built on first use and shared by RegStatusChangedCb and ClearStatusChangedCb.
detail::Holder<MsgLog::MessageStatusChangedCallback>& statusHolder() {
    static auto& holder = detail::MakeHolder<MsgLog::MessageStatusChangedCallback>();
    return holder;
}

// The binding's copy of the caller's backup record, which the runtime's calls
// reach through the block's user data: the caller's value is kept aside for the
// user functions and every C slot is the binding's.
template <class Option>
Option* newBackupHolder(const Option& option) {
    using Trampolines = detail::BackupTrampolines<Option>;
    // The caller's option is copied whole, so the caller's own value and its block stay untouched.
    Option* holder = new Option(option);
    holder->valid = true;
    // Saved before the block's user data is overwritten at the end, so the caller's value is not
    // lost.
    holder->keptUserData = holder->block.userData;
    // Each of these slots is replaced whatever the caller had set in it.
    holder->block.oneText = &Trampolines::OneText;
    holder->block.twoText = &Trampolines::TwoText;
    holder->block.progress = &Trampolines::Progress;
    holder->block.state = &Trampolines::State;
    holder->block.releaseBuffer = &detail::ReleaseBackupBuffer;
    // Only the export option gets an option text and a message filter; an import block keeps its
    // copied values in all other members.
    if constexpr (std::is_same_v<Option, MsgLog::BackupExportOption>) {
        // Points into the copy's own string, so it stays valid for as long as the copy lives.
        holder->block.optionText = holder->optionText.c_str();
        holder->block.messageFilter = &detail::BackupMessageFilter;
    }
    // Set last: from here the block's user data leads to the copy, and through it to keptUserData.
    holder->block.userData = holder;
    return holder;
}

// The copy lives until the runtime reports a final state. When the runtime lacks
// the function nothing will ever report one, so no copy is made; when it refuses
// the request the copy is left alone, since a final state may still come.
template <class Fn, class Option>
bool startBackup(const char* name, const Option& option) {
    // A null function means the runtime lacks this entry point, and the call returns false before
    // allocating.
    Fn fn = ImCall::Function<Fn>(name);
    if (!fn) {
        return false;
    }
    // The copy is created only after the function is known to exist.
    Option* holder = newBackupHolder(option);
    // Only the runtime's calls touch the copy from here on: a final state may
    // destroy it before the call returns.
    return fn(&holder->block);
}

// Serialises the message into the runtime's compact one-line form for the C functions that take
// message text.
std::string messageText(const IMMessage& msg) {
    Json::Value value;
    msg.ToJson(value, false);
    return WriteJsonCompact(value);
}

}  // namespace

// Keeps the order and duplicates of values, dropping any element found in excluded; for example,
// {0, 1, 2, 3} minus {1, 3} gives {0, 2}, and an empty excluded returns values unchanged.
std::vector<std::int32_t> ExcludeValues(const std::vector<std::int32_t>& values,
                                        const std::vector<std::int32_t>& excluded) {
    std::vector<std::int32_t> kept;
    for (std::int32_t value : values) {
        if (std::find(excluded.begin(), excluded.end(), value) == excluded.end()) {
            kept.push_back(value);
        }
    }
    return kept;
}

// Checks the same rules as QueryMsgOnline before changing anything, so a rejected param is left as
// it was.
bool MsgLog::QueryOnlineParam::ToJsonText() {
    if (id.empty() || limit < 1) {
        return false;
    }
    // A filtered result is not the whole history.
    if (!msgTypes.empty()) {
        secondFlag = false;
    }
    Json::Value value;
    value["need_auto_download_attachment"] = autoDownloadAttachment;
    // With excludeTypes set, msgTypes names the types to leave out: {1, 2} lists the other eight
    // of the ten known types, and an empty msgTypes lists all ten. Without it, msgTypes is listed
    // as given, and an empty one writes no list member.
    for (std::int32_t type : excludeTypes ? ExcludeValues(kAllMessageTypes, msgTypes) : msgTypes) {
        value["query_msg_type_list"].append(type);
    }
    // Replaces any extension the caller had put in the param.
    jsonExtension = WriteJsonCompact(value);
    return true;
}

bool MsgLog::QueryMsg(const std::string& accountId, NIMSessionType type, int limitCount,
                      std::int64_t anchorMsgTime, const QueryMsgCallback& cb,
                      const std::string& jsonExtension) {
    // A rejected request never reaches the runtime, so cb is never called for it.
    if (accountId.empty() || limitCount < 1) {
        return false;
    }
    // The id and extension pointers are valid only while this call runs, since they point into the
    // caller's strings.
    ImCall::CallAsync<QueryMsgFn>("nim_msglog_query_msg_async", cb, &OnQuery, accountId.c_str(),
                                  type, limitCount, anchorMsgTime, jsonExtension.c_str());
    return true;
}

bool MsgLog::QueryMsgById(const std::string& clientMsgId, const QuerySingleMsgCallback& cb,
                          const std::string& jsonExtension) {
    if (clientMsgId.empty()) {
        return false;
    }
    ImCall::CallAsync<QueryByIdFn>("nim_msglog_query_msg_by_id_async", cb, &OnById,
                                   clientMsgId.c_str(), jsonExtension.c_str());
    return true;
}

// Takes the raw range values and both flags exactly as given; only the id and the limit are
// checked.
bool MsgLog::QueryMsgOnline(const std::string& id, NIMSessionType type, int limitCount,
                            std::int64_t first, std::int64_t second, std::int64_t third,
                            bool firstFlag, bool secondFlag, const QueryMsgCallback& cb,
                            const std::string& jsonExtension) {
    if (id.empty() || limitCount < 1) {
        return false;
    }
    ImCall::CallAsync<QueryOnlineFn>("nim_msglog_query_msg_online_async", cb, &OnQuery, id.c_str(),
                                     type, limitCount, first, second, third, firstFlag, secondFlag,
                                     jsonExtension.c_str());
    return true;
}

// On success ToJsonText has rewritten param.jsonExtension and may have cleared param.secondFlag,
// and the caller sees both changes.
bool MsgLog::QueryMsgOnline(QueryOnlineParam& param, const QueryMsgCallback& cb) {
    if (!param.ToJsonText()) {
        return false;
    }
    // The param's values pass through the raw overload, which repeats the id and limit checks.
    return QueryMsgOnline(param.id, param.type, param.limit, param.first, param.second, param.third,
                          param.firstFlag, param.secondFlag, cb, param.jsonExtension);
}

// Nothing is checked here, and true is returned whatever the arguments are.
bool MsgLog::QueryMsgByOptions(int scope, const std::list<std::string>& ids, int limitCount,
                               std::int64_t fromTime, std::int64_t endTime,
                               const std::string& endClientMsgId, int first, int second,
                               const std::string& text, const QueryMsgCallback& cb,
                               const std::string& jsonExtension) {
    std::string idsText;
    // An empty list is written as "null", since a Json::Value with nothing appended stays null;
    // the result is ignored because this function always returns true.
    StringListToJsonText(ids, idsText);
    ImCall::CallAsync<QueryByOptionsFn>("nim_msglog_query_msg_by_options_async", cb, &OnQuery,
                                        scope, idsText.c_str(), limitCount, fromTime, endTime,
                                        endClientMsgId.c_str(), first, second, text.c_str(),
                                        jsonExtension.c_str());
    return true;
}

bool MsgLog::QueryMsgOfTypes(int scope, const std::string& id, int limitCount,
                             std::int64_t fromTime, std::int64_t endTime,
                             const std::string& endClientMsgId, int value,
                             std::list<std::int32_t> types, const QueryMsgCallback& cb,
                             const std::string& jsonExtension) {
    Json::Value typeList;  // stays null, written "null", when no type is given
    for (std::int32_t type : types) {
        typeList.append(type);
    }
    // For example, types {1, 3} are written as [1,3].
    const std::string typesText = WriteJsonCompact(typeList);
    ImCall::CallAsync<QueryOfTypesFn>("nim_msglog_query_the_message_of_the_specified_type_async",
                                      cb, &OnQuery, scope, id.c_str(), limitCount, fromTime,
                                      endTime, endClientMsgId.c_str(), value, typesText.c_str(),
                                      jsonExtension.c_str());
    return true;
}

// The message text is passed as given, with a null extension; the runtime's boolean is returned
// directly.
bool MsgLog::QueryBeReaded(const std::string& msgJson) {
    return ImCall::Call<QueryFlagFn>("nim_msglog_query_be_readed", msgJson.c_str(),
                                     static_cast<const char*>(nullptr));
}

// The serialised text is held in a named local so that its pointer stays valid for the whole call.
bool MsgLog::QueryReceiptSent(const IMMessage& msg) {
    const std::string text = messageText(msg);
    return ImCall::Call<QueryFlagFn>("nim_msglog_query_receipt_sent", text.c_str(),
                                     static_cast<const char*>(nullptr));
}

// No check on msgJson; the runtime gets a null extension, and its reply reaches cb through
// OnReceiptSent.
void MsgLog::SendReceipt(const std::string& msgJson, const MessageStatusChangedCallback& cb) {
    ImCall::CallAsync<SendReceiptFn>("nim_msglog_send_receipt_async", cb, &OnReceiptSent,
                                     msgJson.c_str(), static_cast<const char*>(nullptr));
}

// cb is stored in the shared holder, and the runtime's reports reach it through OnStatusChanged.
void MsgLog::RegStatusChangedCb(const MessageStatusChangedCallback& cb,
                                const std::string& jsonExtension) {
    ImCall::Register<RegStatusFn>("nim_msglog_reg_status_changed_cb", statusHolder(), cb,
                                  &OnStatusChanged, jsonExtension.c_str());
}

// Makes no runtime call; only the shared holder is cleared.
void MsgLog::ClearStatusChangedCb() {
    statusHolder().Clear();
}

// Only the account id is checked; the type is passed through as given.
bool MsgLog::BatchStatusRead(const std::string& accountId, NIMSessionType type,
                             const ModifyMultipleMessageCallback& cb,
                             const std::string& jsonExtension) {
    if (accountId.empty()) {
        return false;
    }
    ImCall::CallAsync<IdTypeFn>("nim_msglog_batch_status_read_async", cb, &OnCodeTextType,
                                accountId.c_str(), type, jsonExtension.c_str());
    return true;
}

// Differs from BatchStatusRead only in the runtime function it names.
bool MsgLog::BatchStatusDelete(const std::string& accountId, NIMSessionType type,
                               const ModifyMultipleMessageCallback& cb,
                               const std::string& jsonExtension) {
    if (accountId.empty()) {
        return false;
    }
    ImCall::CallAsync<IdTypeFn>("nim_msglog_batch_status_delete_async", cb, &OnCodeTextType,
                                accountId.c_str(), type, jsonExtension.c_str());
    return true;
}

// The status value is passed through unchecked; only an empty message id is rejected.
bool MsgLog::SetStatus(const std::string& msgId, int status, const ModifySingleMessageCallback& cb,
                       const std::string& jsonExtension) {
    if (msgId.empty()) {
        return false;
    }
    ImCall::CallAsync<IdIntFn>("nim_msglog_set_status_async", cb, &OnCodeText, msgId.c_str(),
                               status, jsonExtension.c_str());
    return true;
}

// Same as SetStatus except for the runtime function it names.
bool MsgLog::SetSubStatus(const std::string& msgId, int subStatus,
                          const ModifySingleMessageCallback& cb, const std::string& jsonExtension) {
    if (msgId.empty()) {
        return false;
    }
    ImCall::CallAsync<IdIntFn>("nim_msglog_set_sub_status_async", cb, &OnCodeText, msgId.c_str(),
                               subStatus, jsonExtension.c_str());
    return true;
}

// An empty localExt is allowed and passed on as given.
bool MsgLog::UpdateLocalExt(const std::string& msgId, const std::string& localExt,
                            const ModifySingleMessageCallback& cb,
                            const std::string& jsonExtension) {
    if (msgId.empty()) {
        return false;
    }
    ImCall::CallAsync<IdTextFn>("nim_msglog_update_localext_async", cb, &OnCodeText, msgId.c_str(),
                                localExt.c_str(), jsonExtension.c_str());
    return true;
}

bool MsgLog::InsertMsglog(const std::string& talkId, const IMMessage& msg, bool flag,
                          const ModifySingleMessageCallback& cb, const std::string& jsonExtension) {
    // Both the talk id and the message's client id must be set, and the message is serialised only
    // after these checks pass.
    if (talkId.empty() || msg.clientMsgId.empty()) {
        return false;
    }
    const std::string text = messageText(msg);
    ImCall::CallAsync<InsertFn>("nim_msglog_insert_msglog_async", cb, &OnCodeText, talkId.c_str(),
                                text.c_str(), flag, jsonExtension.c_str());
    return true;
}

// Both the session id and the message id must be non-empty; the session type is not checked.
bool MsgLog::Delete(const std::string& sessionId, NIMSessionType type, const std::string& msgId,
                    const ModifySingleMessageCallback& cb, const std::string& jsonExtension) {
    if (sessionId.empty() || msgId.empty()) {
        return false;
    }
    ImCall::CallAsync<DeleteFn>("nim_msglog_delete_async", cb, &OnCodeText, sessionId.c_str(), type,
                                msgId.c_str(), jsonExtension.c_str());
    return true;
}

// No arguments are checked, so this always returns true.
bool MsgLog::DeleteBySessionType(bool flag, NIMSessionType type,
                                 const ModifyMultipleMessageCallback& cb,
                                 const std::string& jsonExtension) {
    ImCall::CallAsync<DeleteByTypeFn>("nim_msglog_delete_by_session_type_async", cb,
                                      &OnCodeTextType, flag, type, jsonExtension.c_str());
    return true;
}

// No arguments are checked; the reply reaches cb through OnCode with the code alone.
bool MsgLog::DeleteAll(bool flag, const DBFunctionCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<DeleteAllFn>("nim_msglog_delete_all_async", cb, &OnCode, flag,
                                   jsonExtension.c_str());
    return true;
}

// Returns nothing and checks nothing, so an empty account id is passed on as is; the callback
// comes last here, after the extension.
void MsgLog::DeleteHistoryOnline(const std::string& accountId, bool flag,
                                 const std::string& jsonExtension,
                                 const DeleteHistoryOnlineCallback& cb) {
    ImCall::CallAsync<DeleteHistoryOnlineFn>("nim_msglog_delete_history_online_async", cb,
                                             &OnHistoryOnline, accountId.c_str(), flag,
                                             jsonExtension.c_str());
}

// Always returns true; only the extension is passed to the runtime.
bool MsgLog::ReadAll(const DBFunctionCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<ExtCodeFn>("nim_msglog_read_all_async", cb, &OnCode, jsonExtension.c_str());
    return true;
}

// Only an empty path is rejected.
bool MsgLog::ExportDb(const std::string& dstPath, const DBFunctionCallback& cb,
                      const std::string& jsonExtension) {
    if (dstPath.empty()) {
        return false;
    }
    ImCall::CallAsync<ExportFn>("nim_msglog_export_db_async", cb, &OnCode, dstPath.c_str(),
                                jsonExtension.c_str());
    return true;
}

bool MsgLog::ImportDb(const std::string& srcPath, const DBFunctionCallback& cb,
                      const ImportDbPrgCallback& prgCb, const std::string& jsonExtension) {
    if (srcPath.empty()) {
        return false;
    }
    // A heap copy is made only for a non-empty prgCb, so the runtime is given null progress user
    // data otherwise.
    std::unique_ptr<ImportDbPrgCallback> progress(prgCb ? new ImportDbPrgCallback(prgCb) : nullptr);
    // A progress copy always travels in a result block, even without a result
    // function, so that the result releases it.
    std::unique_ptr<ImportResult> block(cb || progress ? new ImportResult{cb, progress.get()}
                                                       : nullptr);
    // Resolved here rather than through CallAsync: the runtime takes two user data.
    ImportFn fn = ImCall::Function<ImportFn>("nim_msglog_import_db_async");
    // Without the function, both unique_ptrs still own their objects and free them on return; the
    // method still returns true, and no callback runs.
    if (fn) {
        // The releases inside the argument list hand both objects to the runtime only on this
        // path; from here OnImportResult frees the block and, through it, the progress copy. A
        // null block always comes with a null progress copy.
        fn(srcPath.c_str(), jsonExtension.c_str(), &OnImportResult, block.release(),
           &OnImportProgress, progress.release());
    }
    return true;
}

// Returns false without copying when the runtime lacks the function; otherwise it returns the
// runtime's answer.
bool MsgLog::ExportBackupToRemote(const BackupExportOption& option) {
    return startBackup<ExportBackupFn>("nim_export_backup_to_remote", option);
}

// Same path as ExportBackupToRemote, with the import block and trampolines.
bool MsgLog::ImportBackupFromRemote(const BackupImportOption& option) {
    return startBackup<ImportBackupFn>("nim_import_backup_from_remote", option);
}

// Only calls the runtime; no copy made by startBackup is touched here.
void MsgLog::CancelExportBackup() {
    ImCall::Call<CancelBackupFn>("nim_cancel_export_backup_to_remote");
}

// Like CancelExportBackup, this makes a single runtime call with no arguments.
void MsgLog::CancelImportBackup() {
    ImCall::Call<CancelBackupFn>("nim_cancel_import_backup_from_remote");
}

}  // namespace nim
