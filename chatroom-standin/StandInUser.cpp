#include "StandInUser.h"

#include <cstdint>

namespace {

std::uint64_t fnv1a(const QByteArray& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

QString StandInUser::uidOf(const QString& account) {
    // The remainder modulo 90000000 plus 10000000 lies in 10000000..99999999, so the id always has
    // eight digits.
    return QString::number(10000000 + fnv1a(account.toUtf8()) % 90000000);
}

QString StandInUser::avatarOf(const QString& account) {
    return QStringLiteral("https://img.corvala.example/avatar/%1.png").arg(uidOf(account));
}

UserInfo StandInUser::forAccount(const QString& account) {
    UserInfo info;
    info.uid = uidOf(account);
    info.userId = info.uid;
    info.name = account;
    info.avatar = avatarOf(account);
    // The prefix makes the token's hash differ from the one behind the uid. It is written in
    // hexadecimal.
    info.token = QString::number(fnv1a("token:" + account.toUtf8()), 16);
    info.diamond_vip_level_v2 = QStringLiteral("0");
    info.gender = 0;
    return info;
}
