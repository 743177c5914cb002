/*
 * Finds the resource folder, turns sticker names that arrive in messages into image paths, and
 * maps bracketed emoji codes to their image files both ways. resourceDir is the one root that
 * stickerPath and pathForCode build on, so moving the resources means changing only that function.
 * stickerPath first checks both names with isPlainName and gives an empty string when either
 * fails, so callers must treat empty as "no such sticker". EmojiCatalog copies a fixed table into
 * an ordered map when it is built: pathForCode is a lookup by code, and codeForFile is a scan of
 * the values that compares file names only.
 */
#include "EmojiCatalog.h"

#include <QCoreApplication>

// Built from the executable's folder, not the current working directory, so it stays the same
// wherever the program is started from. For an executable in /opt/app it gives
// "/opt/app/resource/", trailing separator included.
QString resourceDir() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resource/");
}

namespace {

// A sticker set or sticker name arrives in peers' messages. It must name an
// entry right inside its folder: nothing that climbs out, starts elsewhere or
// hides a path behind a separator or a drive.
bool isPlainName(const QString& name) {
    // Rejects ".." anywhere in the name, not only as a whole part, so "a..b" fails as well as
    // "..". Being strict here costs nothing, since sticker names are plain words.
    if (name.contains(QLatin1String(".."))) {
        return false;
    }
    // Checks one character at a time: a separator of either kind would let the name reach into
    // another folder, a colon could start a drive or a stream name, and control characters have no
    // place in a file name.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 0x20) {
            return false;
        }
    }
    // Reached only when no forbidden character and no ".." was found.
    return true;
}

}  // namespace

// The file is "<catalog>/<name>.png" under the stickers folder of resourceDir; the ".png" is
// always added, so `name` carries no extension.
QString stickerPath(const QString& catalog, const QString& name) {
    // Both parts come from peers, so both are checked; an empty result tells the caller there is
    // nothing to load.
    if (!isPlainName(catalog) || !isPlainName(name)) {
        return QString();
    }
    // All three at once, so that a "%" in a name cannot be taken for a marker.
    return QStringLiteral("%1%2/%3.png")
        .arg(resourceDir() + QStringLiteral("/stickers/"), catalog, name);
}

// Each instance builds its own map from the shared static table, so making a catalogue costs one
// map build; EmojiForm makes one for each page it fills.
EmojiCatalog::EmojiCatalog() {
    // Local static: the table is built once, on the first construction, and reused by every later
    // one.
    static const struct {
        QString code;
        QString file;
    } kEntries[] = {
        {QStringLiteral("[可爱]"), QStringLiteral("emoji_01.png")},
        {QStringLiteral("[大笑]"), QStringLiteral("emoji_00.png")},
        {QStringLiteral("[色]"), QStringLiteral("emoji_02.png")},
        {QStringLiteral("[嘘]"), QStringLiteral("emoji_03.png")},
        {QStringLiteral("[亲]"), QStringLiteral("emoji_04.png")},
        {QStringLiteral("[呆]"), QStringLiteral("emoji_05.png")},
        {QStringLiteral("[口水]"), QStringLiteral("emoji_06.png")},
        {QStringLiteral("[汗]"), QStringLiteral("emoji_145.png")},
        {QStringLiteral("[呲牙]"), QStringLiteral("emoji_07.png")},
        {QStringLiteral("[鬼脸]"), QStringLiteral("emoji_08.png")},
        {QStringLiteral("[害羞]"), QStringLiteral("emoji_09.png")},
        {QStringLiteral("[偷笑]"), QStringLiteral("emoji_10.png")},
        {QStringLiteral("[调皮]"), QStringLiteral("emoji_11.png")},
        {QStringLiteral("[可怜]"), QStringLiteral("emoji_12.png")},
        {QStringLiteral("[敲]"), QStringLiteral("emoji_13.png")},
        {QStringLiteral("[惊讶]"), QStringLiteral("emoji_14.png")},
        {QStringLiteral("[流感]"), QStringLiteral("emoji_15.png")},
        {QStringLiteral("[委屈]"), QStringLiteral("emoji_16.png")},
        {QStringLiteral("[流泪]"), QStringLiteral("emoji_17.png")},
        {QStringLiteral("[嚎哭]"), QStringLiteral("emoji_18.png")},
        {QStringLiteral("[惊恐]"), QStringLiteral("emoji_19.png")},
        {QStringLiteral("[怒]"), QStringLiteral("emoji_20.png")},
        {QStringLiteral("[酷]"), QStringLiteral("emoji_21.png")},
        {QStringLiteral("[不说]"), QStringLiteral("emoji_22.png")},
        {QStringLiteral("[鄙视]"), QStringLiteral("emoji_23.png")},
        {QStringLiteral("[阿弥陀佛]"), QStringLiteral("emoji_24.png")},
        {QStringLiteral("[奸笑]"), QStringLiteral("emoji_25.png")},
        {QStringLiteral("[睡着]"), QStringLiteral("emoji_26.png")},
        {QStringLiteral("[口罩]"), QStringLiteral("emoji_27.png")},
        {QStringLiteral("[努力]"), QStringLiteral("emoji_28.png")},
        {QStringLiteral("[抠鼻孔]"), QStringLiteral("emoji_29.png")},
        {QStringLiteral("[疑问]"), QStringLiteral("emoji_30.png")},
        {QStringLiteral("[怒骂]"), QStringLiteral("emoji_31.png")},
        {QStringLiteral("[晕]"), QStringLiteral("emoji_32.png")},
        {QStringLiteral("[呕吐]"), QStringLiteral("emoji_33.png")},
        {QStringLiteral("[拜一拜]"), QStringLiteral("emoji_160.png")},
        {QStringLiteral("[惊喜]"), QStringLiteral("emoji_161.png")},
        {QStringLiteral("[流汗]"), QStringLiteral("emoji_162.png")},
        {QStringLiteral("[卖萌]"), QStringLiteral("emoji_163.png")},
        {QStringLiteral("[默契眨眼]"), QStringLiteral("emoji_164.png")},
        {QStringLiteral("[烧香拜佛]"), QStringLiteral("emoji_165.png")},
        {QStringLiteral("[晚安]"), QStringLiteral("emoji_166.png")},
        {QStringLiteral("[强]"), QStringLiteral("emoji_34.png")},
        {QStringLiteral("[弱]"), QStringLiteral("emoji_35.png")},
        {QStringLiteral("[OK]"), QStringLiteral("emoji_36.png")},
        {QStringLiteral("[拳头]"), QStringLiteral("emoji_37.png")},
        {QStringLiteral("[胜利]"), QStringLiteral("emoji_38.png")},
        {QStringLiteral("[鼓掌]"), QStringLiteral("emoji_39.png")},
        {QStringLiteral("[握手]"), QStringLiteral("emoji_167.png")},
        {QStringLiteral("[发怒]"), QStringLiteral("emoji_40.png")},
        {QStringLiteral("[骷髅]"), QStringLiteral("emoji_41.png")},
        {QStringLiteral("[便便]"), QStringLiteral("emoji_42.png")},
        {QStringLiteral("[火]"), QStringLiteral("emoji_43.png")},
        {QStringLiteral("[溜]"), QStringLiteral("emoji_44.png")},
        {QStringLiteral("[爱心]"), QStringLiteral("emoji_45.png")},
        {QStringLiteral("[心碎]"), QStringLiteral("emoji_46.png")},
        {QStringLiteral("[钟情]"), QStringLiteral("emoji_47.png")},
        {QStringLiteral("[唇]"), QStringLiteral("emoji_48.png")},
        {QStringLiteral("[戒指]"), QStringLiteral("emoji_49.png")},
        {QStringLiteral("[钻石]"), QStringLiteral("emoji_50.png")},
        {QStringLiteral("[太阳]"), QStringLiteral("emoji_51.png")},
        {QStringLiteral("[有时晴]"), QStringLiteral("emoji_52.png")},
        {QStringLiteral("[多云]"), QStringLiteral("emoji_53.png")},
        {QStringLiteral("[雷]"), QStringLiteral("emoji_54.png")},
        {QStringLiteral("[雨]"), QStringLiteral("emoji_55.png")},
        {QStringLiteral("[雪花]"), QStringLiteral("emoji_56.png")},
        {QStringLiteral("[爱人]"), QStringLiteral("emoji_57.png")},
        {QStringLiteral("[帽子]"), QStringLiteral("emoji_58.png")},
        {QStringLiteral("[皇冠]"), QStringLiteral("emoji_59.png")},
        {QStringLiteral("[篮球]"), QStringLiteral("emoji_60.png")},
        {QStringLiteral("[足球]"), QStringLiteral("emoji_61.png")},
        {QStringLiteral("[垒球]"), QStringLiteral("emoji_62.png")},
        {QStringLiteral("[网球]"), QStringLiteral("emoji_63.png")},
        {QStringLiteral("[台球]"), QStringLiteral("emoji_64.png")},
        {QStringLiteral("[咖啡]"), QStringLiteral("emoji_65.png")},
        {QStringLiteral("[啤酒]"), QStringLiteral("emoji_66.png")},
        {QStringLiteral("[干杯]"), QStringLiteral("emoji_67.png")},
        {QStringLiteral("[柠檬汁]"), QStringLiteral("emoji_68.png")},
        {QStringLiteral("[餐具]"), QStringLiteral("emoji_69.png")},
        {QStringLiteral("[汉堡]"), QStringLiteral("emoji_70.png")},
        {QStringLiteral("[鸡腿]"), QStringLiteral("emoji_71.png")},
        {QStringLiteral("[面条]"), QStringLiteral("emoji_72.png")},
        {QStringLiteral("[冰淇淋]"), QStringLiteral("emoji_73.png")},
        {QStringLiteral("[沙冰]"), QStringLiteral("emoji_74.png")},
        {QStringLiteral("[生日蛋糕]"), QStringLiteral("emoji_75.png")},
        {QStringLiteral("[蛋糕]"), QStringLiteral("emoji_76.png")},
        {QStringLiteral("[糖果]"), QStringLiteral("emoji_77.png")},
        {QStringLiteral("[葡萄]"), QStringLiteral("emoji_78.png")},
        {QStringLiteral("[西瓜]"), QStringLiteral("emoji_79.png")},
        {QStringLiteral("[光碟]"), QStringLiteral("emoji_80.png")},
        {QStringLiteral("[手机]"), QStringLiteral("emoji_81.png")},
        {QStringLiteral("[电话]"), QStringLiteral("emoji_82.png")},
        {QStringLiteral("[电视]"), QStringLiteral("emoji_83.png")},
        {QStringLiteral("[声音开启]"), QStringLiteral("emoji_84.png")},
        {QStringLiteral("[声音关闭]"), QStringLiteral("emoji_85.png")},
        {QStringLiteral("[铃铛]"), QStringLiteral("emoji_86.png")},
        {QStringLiteral("[锁头]"), QStringLiteral("emoji_87.png")},
        {QStringLiteral("[放大镜]"), QStringLiteral("emoji_88.png")},
        {QStringLiteral("[灯泡]"), QStringLiteral("emoji_89.png")},
        {QStringLiteral("[锤头]"), QStringLiteral("emoji_90.png")},
        {QStringLiteral("[烟]"), QStringLiteral("emoji_91.png")},
        {QStringLiteral("[炸弹]"), QStringLiteral("emoji_92.png")},
        {QStringLiteral("[枪]"), QStringLiteral("emoji_93.png")},
        {QStringLiteral("[刀]"), QStringLiteral("emoji_94.png")},
        {QStringLiteral("[药]"), QStringLiteral("emoji_95.png")},
        {QStringLiteral("[打针]"), QStringLiteral("emoji_96.png")},
        {QStringLiteral("[钱袋]"), QStringLiteral("emoji_97.png")},
        {QStringLiteral("[钞票]"), QStringLiteral("emoji_98.png")},
        {QStringLiteral("[银行卡]"), QStringLiteral("emoji_99.png")},
        {QStringLiteral("[手柄]"), QStringLiteral("emoji_100.png")},
        {QStringLiteral("[麻将]"), QStringLiteral("emoji_101.png")},
        {QStringLiteral("[调色板]"), QStringLiteral("emoji_102.png")},
        {QStringLiteral("[电影]"), QStringLiteral("emoji_103.png")},
        {QStringLiteral("[麦克风]"), QStringLiteral("emoji_104.png")},
        {QStringLiteral("[耳机]"), QStringLiteral("emoji_105.png")},
        {QStringLiteral("[音乐]"), QStringLiteral("emoji_106.png")},
        {QStringLiteral("[吉他]"), QStringLiteral("emoji_107.png")},
        {QStringLiteral("[火箭]"), QStringLiteral("emoji_108.png")},
        {QStringLiteral("[飞机]"), QStringLiteral("emoji_109.png")},
        {QStringLiteral("[火车]"), QStringLiteral("emoji_110.png")},
        {QStringLiteral("[公交]"), QStringLiteral("emoji_111.png")},
        {QStringLiteral("[轿车]"), QStringLiteral("emoji_112.png")},
        {QStringLiteral("[出租车]"), QStringLiteral("emoji_113.png")},
        {QStringLiteral("[警车]"), QStringLiteral("emoji_114.png")},
        {QStringLiteral("[自行车]"), QStringLiteral("emoji_115.png")},
    };
    // QMap::insert replaces the value when a code is already there, so if a code appeared twice
    // its later file would win. Keys are ordered by code, and codeForFile relies on that order.
    for (const auto& entry : kEntries) {
        files_.insert(entry.code, entry.file);
    }
}

// A lookup by exact code, brackets included. A code that is not in the catalogue gives an empty
// string rather than a guessed path.
QString EmojiCatalog::pathForCode(const QString& code) const {
    const auto found = files_.constFind(code);
    if (found == files_.constEnd()) {
        return QString();
    }
    // For "[OK]" this gives resourceDir() + "/emoji/" + "emoji_36.png".
    return resourceDir() + QStringLiteral("/emoji/") + found.value();
}

// Only the file name is compared; the folder part of `path` is ignored, so an emoji image copied
// anywhere still maps back to its code.
QString EmojiCatalog::codeForFile(const QString& path) const {
    // Keeps what follows the last '/'. For "/opt/app/resource/emoji/emoji_36.png" that is
    // "emoji_36.png". With no '/', lastIndexOf gives -1 and mid(0) keeps the whole string.
    // Backslashes are not treated as separators, so the paths passed in must use '/', as
    // QFileInfo::absoluteFilePath does.
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A linear scan of about a hundred entries; the comparison is case-sensitive. If two codes
    // shared a file, the first in code order would be returned.
    for (auto it = files_.constBegin(); it != files_.constEnd(); ++it) {
        if (it.value() == file) {
            return it.key();
        }
    }
    // An empty result is what EmojiForm checks to leave images outside the catalogue off the emoji
    // page.
    return QString();
}
