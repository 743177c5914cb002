/*
 * Holds the fixed catalogue of rooms in one vector, built on the first call, and looks rooms up by
 * id. The vector sits on the heap and a runtime release hook deletes it, so pointers returned by
 * find stay valid until the runtime is released.
 */
#include "RoomCatalog.h"

#include "StandInRuntime.h"

const std::vector<RoomCatalog::Entry>& RoomCatalog::rooms() {
    // Tasks on the runtime's callback thread look rooms up: the list stays
    // until that thread has stopped.
    static const std::vector<Entry>* all = [] {
        auto* made = new std::vector<Entry>{
            {1001,
             "新手大厅",
             "欢迎来到 corvala！在这里认识新朋友，请文明聊天。",
             {{"lin", "林晓"}, {"zhou", "周舟"}, {"mia", "米娅"}, {"hao", "阿豪"}}},
            {1002,
             "电影夜谈",
             "每周五晚八点一起聊新片，剧透请提前说明。",
             {{"chen", "陈默"}, {"yue", "月月"}, {"kai", "阿凯"}}},
            {1003,
             "音乐角",
             "分享你最近单曲循环的歌。",
             {{"song", "宋宋"}, {"bei", "北北"}, {"tao", "桃子"}}},
        };
        // The hook owns the vector; nothing else ever deletes it, and it is never rebuilt after
        // release.
        StandInRuntime::ins().addReleaseHook([made] { delete made; });
        return made;
    }();
    return *all;
}

const RoomCatalog::Entry* RoomCatalog::find(std::int64_t roomId) {
    // A linear scan that returns a pointer into the shared vector; if an id were listed twice, its
    // first entry would win.
    for (const Entry& entry : rooms()) {
        if (entry.id == roomId) {
            return &entry;
        }
    }
    return nullptr;
}

std::string RoomCatalog::avatarOf(const std::string& account) {
    return "https://img.corvala.example/avatar/" + account + ".png";
}
