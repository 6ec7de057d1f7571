/*
 * Holds the main window's design as one constant table of control places (design name, kind,
 * containing area, rectangle, optional caption and initial check state) and answers two questions
 * about it. WindowLayout hands out the whole table in its declared order. PlaceOf finds a single
 * entry by comparing design names as UTF-16 text, so a caller may pass any equal string, not only
 * the table's own pointer. A name absent from the table ends the program instead of yielding a
 * default entry.
 */
#include "shell/window_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace lilan {
namespace {

using enum ControlKind;
using enum ControlArea;

// The contact link's caption is configured; this one shows when it is not.
constexpr ControlPlace kLayout[] = {
    {u"图片框底图", PictureBox, Window, {0, 0, 864, 88}},
    {u"图片标志", PictureButton, TopBand, {464, 12, 195, 64}},
    {u"图片疑点说明", PictureButton, TopBand, {16, 0, 64, 64}},
    {u"链接疑点说明", Link, TopBand, {16, 64, 64, 24}, u"疑点说明"},
    {u"图片保存配置", PictureButton, TopBand, {96, 0, 64, 64}},
    {u"链接保存配置", Link, TopBand, {96, 64, 64, 24}, u"保存配置"},
    {u"图片软件主页", PictureButton, TopBand, {176, 0, 64, 64}},
    {u"链接软件主页", Link, TopBand, {176, 64, 64, 24}, u"软件主页"},
    {u"图片联系方式", PictureButton, TopBand, {256, 0, 64, 64}},
    {u"链接联系方式", Link, TopBand, {256, 64, 64, 24}, u"联系方式"},
    {u"标签12", Line, Window, {0, 88, 1000, 2}},
    {u"列表框", List, Window, {8, 96, 848, 352}},
    {u"图片框面板", PictureBox, Window, {0, 376, 864, 160}},
    {u"按钮导入列表", Button, Panel, {16, 16, 120, 32}, u"导入列表"},
    {u"按钮导出列表", Button, Panel, {16, 53, 120, 32}, u"导出列表"},
    {u"选择框有排名", CheckBox, Panel, {16, 90, 128, 24}, u"只导出有排名的", false},
    {u"按钮清空列表", Button, Panel, {16, 120, 120, 32}, u"清空列表"},
    {u"按钮开始查询", Button, Panel, {184, 16, 320, 32}, u"开始查询"},
    {u"选择框代理", CheckBox, Panel, {184, 58, 56, 24}, u"代理", false},
    {u"编辑框ip", Edit, Panel, {240, 58, 264, 24}, u""},
    {u"标签1", Label, Panel, {184, 90, 104, 24}, u"查询最多页数："},
    {u"编辑框查询最多页数", Edit, Panel, {288, 90, 48, 24}, u"1"},
    {u"标签2", Label, Panel, {352, 90, 104, 24}, u"百度访问间隔："},
    {u"编辑框百度访问间隔", Edit, Panel, {456, 90, 48, 24}, u"3000"},
    {u"选择框只查询是否收录", CheckBox, Panel, {184, 120, 160, 32}, u"只查询收录不查排名", false},
    {u"选择框显示文字", CheckBox, Panel, {352, 120, 168, 32}, u"查询结果以描述显示", true},
    {u"按钮生成导航", Button, Panel, {552, 16, 216, 32}, u"生成锚文本形式的导航网页"},
    {u"选择框只未收录", CheckBox, Panel, {552, 53, 240, 32}, u"只未收录或排名超出范围的网址", true},
    {u"选择框锚文本新页面打开", CheckBox, Panel, {552, 83, 240, 32}, u"锚文本超链接在新页面打开", true},
    {u"选择框使用网址", CheckBox, Panel, {552, 114, 240, 32}, u"锚文本标题始终使用网址", false},
};

} // namespace

// The span views the static array itself, so it stays valid for the whole run of the program and
// no entry is copied.
std::span<const ControlPlace> WindowLayout() {
    return kLayout;
}

const ControlPlace& PlaceOf(const char16_t* name) {
    // A linear scan that compares contents, not pointers; name must be non-null and
    // zero-terminated, and if two entries shared a name the earlier one would be returned.
    const auto* place = std::find_if(std::begin(kLayout), std::end(kLayout), [name](const ControlPlace& p) {
        return std::u16string_view(p.name) == std::u16string_view(name);
    });
    // find_if returns the end iterator when nothing matched, and dereferencing that would read
    // past the array, so the lookup stops the program here instead.
    if (place == std::end(kLayout))
        std::abort(); // a name missing from the table is a programming error
    return *place;
}

} // namespace lilan
