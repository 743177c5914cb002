#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "sdk/IMMessage.h"
#include "sdk/MessageStatusChangedResult.h"

namespace nim {

// The runtime's message log: local and server history, deletion, status and
// sub-status, read receipts, a message's local extension, insertion, export
// and import of the local database, and its backup to the server.
class MsgLog {
public:
    // Backup to the server and restoration from it (BackupExportOption.h,
    // BackupImportOption.h). The runtime drives each operation through a block
    // of C functions; every user function gets the caller's own user data back.
    struct BackupExportOption;
    struct BackupImportOption;
    using BackupOneTextFunction =
        std::function<std::string(const std::string& text, void* userData)>;
    using BackupTwoTextFunction = std::function<std::string(
        const std::string& first, const std::string& second, void* userData)>;
    using BackupMessageFilter = std::function<bool(const IMMessage& message, void* userData)>;
    using BackupProgressFunction = std::function<void(int first, float progress, void* userData)>;
    using BackupStateFunction = std::function<void(int first, int state, void* userData)>;
    // The block's C functions; `holder` is the block's user-data slot. The
    // texts they return are freed through the release function.
    using BackupOneTextCb = char* (*)(const char* text, void* holder);
    using BackupTwoTextCb = char* (*)(const char* first, const char* second, void* holder);
    using BackupMessageFilterCb = bool (*)(const char* message, void* holder);
    using BackupProgressCb = void (*)(int first, float progress, void* holder);
    using BackupStateCb = void (*)(int first, int state, void* holder);
    using BackupReleaseCb = void (*)(char** buffer);

    // Result code, session id, session type and the runtime's result text, unparsed.
    using QueryMsgCallback =
        std::function<void(NIMResCode, const std::string&, NIMSessionType, const std::string&)>;
    // Result code, client message id and the message read from the result.
    using QuerySingleMsgCallback =
        std::function<void(NIMResCode, const std::string&, const IMMessage&)>;
    using MessageStatusChangedCallback = std::function<void(const MessageStatusChangedResult&)>;
    // Result code, the id the change concerned and its session type.
    using ModifyMultipleMessageCallback =
        std::function<void(NIMResCode, const std::string&, NIMSessionType)>;
    // Result code and the id the change concerned.
    using ModifySingleMessageCallback = std::function<void(NIMResCode, const std::string&)>;
    using DeleteHistoryOnlineCallback = std::function<void(NIMResCode, const std::string&)>;
    using DBFunctionCallback = std::function<void(NIMResCode)>;
    // The two progress values of an import, in the runtime's order.
    using ImportDbPrgCallback = std::function<void(std::int64_t, std::int64_t)>;

    // The parameters of a server history query. ToJsonText checks them and
    // builds the extension text the query passes to the runtime.
    struct QueryOnlineParam {
        std::string id;  // must not be empty
        std::int32_t type = 0;
        std::int32_t limit = 0;  // at least 1
        std::int64_t first = 0;
        std::int64_t second = 0;
        std::int64_t third = 0;
        bool firstFlag = false;
        bool secondFlag = false;  // cleared when a type filter is given
        bool autoDownloadAttachment = false;
        std::vector<std::int32_t> msgTypes;  // the type filter
        bool excludeTypes = false;           // send every type not in msgTypes instead
        std::string jsonExtension;           // built by ToJsonText

        // False, building nothing, when the id is empty or the limit below 1.
        bool ToJsonText();
    };

    MsgLog() = delete;

    static bool QueryMsg(const std::string& accountId, NIMSessionType type, int limitCount,
                         std::int64_t anchorMsgTime, const QueryMsgCallback& cb,
                         const std::string& jsonExtension = "");
    static bool QueryMsgById(const std::string& clientMsgId, const QuerySingleMsgCallback& cb,
                             const std::string& jsonExtension = "");
    static bool QueryMsgOnline(const std::string& id, NIMSessionType type, int limitCount,
                               std::int64_t first, std::int64_t second, std::int64_t third,
                               bool firstFlag, bool secondFlag, const QueryMsgCallback& cb,
                               const std::string& jsonExtension = "");
    // Checks and completes `param` (see QueryOnlineParam::ToJsonText) before the query.
    static bool QueryMsgOnline(QueryOnlineParam& param, const QueryMsgCallback& cb);
    static bool QueryMsgByOptions(int scope, const std::list<std::string>& ids, int limitCount,
                                  std::int64_t fromTime, std::int64_t endTime,
                                  const std::string& endClientMsgId, int first, int second,
                                  const std::string& text, const QueryMsgCallback& cb,
                                  const std::string& jsonExtension = "");
    static bool QueryMsgOfTypes(int scope, const std::string& id, int limitCount,
                                std::int64_t fromTime, std::int64_t endTime,
                                const std::string& endClientMsgId, int value,
                                std::list<std::int32_t> types, const QueryMsgCallback& cb,
                                const std::string& jsonExtension = "");

    // Synchronous: whether the peer has read the message (a message JSON text).
    static bool QueryBeReaded(const std::string& msgJson);
    // Synchronous: whether a receipt was sent for the message.
    static bool QueryReceiptSent(const IMMessage& msg);
    static void SendReceipt(const std::string& msgJson, const MessageStatusChangedCallback& cb);
    static void RegStatusChangedCb(const MessageStatusChangedCallback& cb,
                                   const std::string& jsonExtension = "");
    // Later status changes reach nothing; the runtime is not told.
    static void ClearStatusChangedCb();

    static bool BatchStatusRead(const std::string& accountId, NIMSessionType type,
                                const ModifyMultipleMessageCallback& cb,
                                const std::string& jsonExtension = "");
    static bool BatchStatusDelete(const std::string& accountId, NIMSessionType type,
                                  const ModifyMultipleMessageCallback& cb,
                                  const std::string& jsonExtension = "");
    static bool SetStatus(const std::string& msgId, int status,
                          const ModifySingleMessageCallback& cb,
                          const std::string& jsonExtension = "");
    static bool SetSubStatus(const std::string& msgId, int subStatus,
                             const ModifySingleMessageCallback& cb,
                             const std::string& jsonExtension = "");
    static bool UpdateLocalExt(const std::string& msgId, const std::string& localExt,
                               const ModifySingleMessageCallback& cb,
                               const std::string& jsonExtension = "");
    static bool InsertMsglog(const std::string& talkId, const IMMessage& msg, bool flag,
                             const ModifySingleMessageCallback& cb,
                             const std::string& jsonExtension = "");
    static bool Delete(const std::string& sessionId, NIMSessionType type, const std::string& msgId,
                       const ModifySingleMessageCallback& cb,
                       const std::string& jsonExtension = "");
    static bool DeleteBySessionType(bool flag, NIMSessionType type,
                                    const ModifyMultipleMessageCallback& cb,
                                    const std::string& jsonExtension = "");
    static bool DeleteAll(bool flag, const DBFunctionCallback& cb,
                          const std::string& jsonExtension = "");
    // Unlike the rest of the family, the extension text comes before the callback.
    static void DeleteHistoryOnline(const std::string& accountId, bool flag,
                                    const std::string& jsonExtension,
                                    const DeleteHistoryOnlineCallback& cb);
    static bool ReadAll(const DBFunctionCallback& cb, const std::string& jsonExtension = "");

    static bool ExportDb(const std::string& dstPath, const DBFunctionCallback& cb,
                         const std::string& jsonExtension = "");
    // Progress comes before the result; both copies are released with the result.
    static bool ImportDb(const std::string& srcPath, const DBFunctionCallback& cb,
                         const ImportDbPrgCallback& prgCb, const std::string& jsonExtension = "");

    // The runtime's answer to the request. A copy of the option lives until the
    // runtime reports a final state (5 or more); none is kept when the runtime
    // lacks the function.
    static bool ExportBackupToRemote(const BackupExportOption& option);
    static bool ImportBackupFromRemote(const BackupImportOption& option);
    static void CancelExportBackup();
    static void CancelImportBackup();
};

// The elements of `values` that do not occur in `excluded`, in the order of `values`.
std::vector<std::int32_t> ExcludeValues(const std::vector<std::int32_t>& values,
                                        const std::vector<std::int32_t>& excluded);

}  // namespace nim
