#pragma once
// The main window's sections, one for each entry of the navigation bar.

#include <QMetaType>

#include <optional>

namespace varnel::gui {

// In the order of the navigation bar.
enum class Section {
  Start,       // "开始页面"
  SingleItem,  // "单个采集"
  List,        // "列表采集"
  Shop,        // "店铺采集"
  Options,     // "下载配置"
  Help,        // "使用帮助"
  Exit,        // "退出系统"
};

inline constexpr int kSectionCount = 7;

// The navigation bar numbers its entries from 1, in the order of the sections.
constexpr int EntryOf(Section section) { return static_cast<int>(section) + 1; }
constexpr std::optional<Section> SectionOfEntry(int entry) {
  if (entry < 1 || entry > kSectionCount) return std::nullopt;
  return static_cast<Section>(entry - 1);
}

}  // namespace varnel::gui

// A section travels in signals and test data.
Q_DECLARE_METATYPE(varnel::gui::Section)
