/*
 * Looks up a fixed table of texts by id and returns the Chinese text when the process's locale
 * variables select zh_CN and the entry has one, otherwise the English text.
 */
#include "caddis/Strings.h"

#include <cstdlib>
#include <string_view>

namespace caddis {

namespace {

struct Text {
    int id;
    const char* english;
    const char* chinese; // null: the English text is shown
};

// The lookup scans this table in order and stops at the first matching id, so entries need no
// sorting, and a later duplicate of an id would never be returned.
constexpr Text kTexts[] = {
    {IDS_USB_WRITE_FAILED, "Unable to write to USB device!", "无法写入USB设备！"},
    {IDS_GET_VERSION_FAILED, "Get Window Version error!", "获取Windows版本错误！"},
    {IDS_UNKNOWN_PLATFORM, "Unknown platform!", "未知的平台！"},
    {IDS_MUTEX_FAILED, "Unable to create Mutex!", "无法创建互斥体！"},
    {IDS_INVALID_ICE_TYPE, "Internal Error: Invaild [ICE_TYPE]", nullptr},
    {IDS_ICE_TYPE_ERROR, "Internal error: GetICEType=%1!X!", nullptr},
    {IDS_TARGET_POWERED,
     "Cannot set power,because the user target is still on power.\nPlease remove the power first!",
     "无法设置电源，因为用户目标板仍在供电。\n请先断开目标板的电源！"},
};

} // namespace

bool ChineseUi() {
    // The first variable that is set and non-empty decides, even when it names another language.
    // For example, LC_ALL=en_US with LANG=zh_CN.UTF-8 gives false.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string_view(value).starts_with("zh_CN");
    }
    return false;
}

std::string LoadCaddisString(int id) {
    for (const auto& t : kTexts)
        if (t.id == id)
            return ChineseUi() && t.chinese ? t.chinese : t.english;
    // An id missing from the table yields an empty string rather than an error.
    return {};
}

} // namespace caddis
