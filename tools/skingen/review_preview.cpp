#include "tools/skingen/review_preview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "config/controls/skin_geometry.h"
#include "tools/skingen/skin_canvas.h"

namespace j6::skingen {

namespace {

namespace mw = skin::main_window;

const QColor kText{88, 99, 105};
const QColor kCaption{88, 95, 105};
const QColor kHover{143, 148, 167};
const QColor kPressedDark{38, 29, 5};
const QColor kOrange{233, 85, 19};
const QColor kCellText{255, 85, 19};

// The programs' "Arial, height 14": the largest pixel size whose ascent and descent fit the height.
QFont SkinFont(int cellHeight = 14) {
  QFont font(QStringLiteral("Arial"));
  for (int px = cellHeight; px > 4; --px) {
    font.setPixelSize(px);
    const QFontMetricsF m(font);
    if (m.ascent() + m.descent() <= cellHeight) break;
  }
  return font;
}

class Preview {
 public:
  Preview(const SkinSet& skins, const QString& window) : m_skins(skins), m_window(window) {
    m_image = skins.at(window + QStringLiteral("_Normal.bmp")).copy();
    m_painter.begin(&m_image);
    m_painter.setRenderHint(QPainter::TextAntialiasing);
  }

  // Shows a control's part of another look, as a button does.
  void Look(const skin::Rect& r, const QString& look, int dx = 0, int dy = 0) {
    const QImage& source = m_skins.at(m_window + u'_' + look + QStringLiteral(".bmp"));
    m_painter.drawImage(QPoint(r.left + dx, r.top + dy), source.copy(ToRect(r)));
  }

  void Caption(const skin::Rect& r, const QString& text, const QColor& colour) {
    const QFont font = SkinFont();
    const QFontMetricsF m(font);
    const QRectF room(r.left + 8, r.top, r.Width() - 13, r.Height());
    const QString shown = m.elidedText(text, Qt::ElideRight, room.width());
    m_painter.setFont(font);
    m_painter.setPen(colour);
    m_painter.drawText(room, Qt::AlignCenter, shown);
  }

  void Text(const skin::Rect& r, const QString& text, const QColor& colour, int align = Qt::AlignLeft,
            bool wrap = false, int flags = Qt::AlignVCenter) {
    const QFont font = SkinFont();
    m_painter.setFont(font);
    m_painter.setPen(colour);
    const QRectF room = ToRectF(r);
    if (wrap) {
      m_painter.drawText(room, align | Qt::AlignTop | Qt::TextWordWrap, text);
    } else {
      m_painter.drawText(room, align | flags,
                         QFontMetricsF(font).elidedText(text, Qt::ElideRight, room.width()));
    }
  }

  void Image(const QPoint& at, const QImage& image) { m_painter.drawImage(at, image); }

  QImage Done() {
    m_painter.end();
    return m_image;
  }

 private:
  const SkinSet& m_skins;
  QString m_window;
  QImage m_image;
  QPainter m_painter;
};

QImage MainWindow(const SkinSet& skins, const KeyLayout& layout) {
  Preview p(skins, QStringLiteral("5570K"));
  // A few assigned keys, one key under the pointer.
  for (const tagButtonPos& key : layout) {
    const std::u16string& tip = key.tip;
    const skin::Rect r{key.rect.left, key.rect.top, key.rect.right, key.rect.bottom};
    if (tip == u"W" || tip == u"A" || tip == u"S" || tip == u"D" || tip == u"Mute" || tip == u"(Enter)") {
      p.Look(r, QStringLiteral("Down"));
    } else if (tip == u"G") {
      p.Look(r, QStringLiteral("Over"));
    }
  }
  p.Look(mw::kClose, QStringLiteral("Over"));
  p.Look(mw::kProfileCells[3], QStringLiteral("Normal2"));
  p.Look(mw::kApply, QStringLiteral("Over"));
  p.Text(mw::kCurrentProfileText, QStringLiteral("Current profile"), kText);
  const char* headings[] = {"Profile", "Note", "Program", "Auto Switch"};
  for (size_t i = 0; i < 4; ++i)
    p.Text(mw::kProfileHeadings[i], QLatin1String(headings[i]), kText, Qt::AlignCenter);
  p.Caption(mw::kProfileCells[0], QStringLiteral("Profile 1"), kCellText);
  p.Caption(mw::kProfileCells[1], QStringLiteral("Games"), kCellText);
  p.Caption(mw::kProfileCells[2], QStringLiteral("shooter"), kCellText);
  p.Caption(mw::kRate, QStringLiteral("Report Rate"), kCaption);
  p.Caption(mw::kOk, QStringLiteral("OK"), kCaption);
  p.Caption(mw::kCancel, QStringLiteral("Cancel"), kCaption);
  p.Caption(mw::kApply, QStringLiteral("Apply"), kHover);
  p.Caption(mw::kRestore, QStringLiteral("Restore Defaults"), kCaption);
  p.Text(mw::kVersionText, QStringLiteral("Version:V1.0"), kText, Qt::AlignRight);
  p.Text({mw::kForumLink.x, mw::kForumLink.y, mw::kForumLink.x + 40, mw::kForumLink.y + 16},
         QStringLiteral("Forum"), QColor(88, 95, 105));
  return p.Done();
}

// The key assignment dialog with one of its pages shown and that page's texts.
QImage SettingWith(const SkinSet& skins, int tab, const QString& page) {
  namespace sd = skin::setting_dialog;
  Preview p(skins, QStringLiteral("Setting"));
  p.Look(sd::kTabs[size_t(tab)], QStringLiteral("Down"));
  p.Look(sd::kOk, QStringLiteral("Over"));
  const char* tabs[] = {"Key / Combo", "Macro", "Functions", "Media", "Mouse"};
  for (size_t i = 0; i < 5; ++i)
    p.Caption(sd::kTabs[i], QLatin1String(tabs[i]), int(i) == tab ? kOrange : kCaption);
  p.Caption(sd::kOk, QStringLiteral("OK"), kHover);
  p.Caption(sd::kCancel, QStringLiteral("Cancel"), kCaption);
  p.Caption(sd::kRestore, QStringLiteral("Restore Default"), kCaption);
  p.Text(sd::kTitleText, QStringLiteral("Key Assignment"), kCaption, Qt::AlignCenter);
  p.Text(sd::kKeyLabelText, QStringLiteral("Key\uFF1A"), kOrange, Qt::AlignRight);
  p.Text(sd::kKeyNameText, QStringLiteral("CapsLock"), kOrange);

  Preview pg(skins, page);
  const auto list = [&](const skin::Rect& r, const std::vector<const char*>& lines, int selected,
                        int height) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const skin::Rect line{r.left, r.top + int(i) * height, r.right, r.top + int(i + 1) * height};
      if (line.bottom > r.bottom) break;
      if (int(i) == selected) {
        QImage fill(line.Width(), line.Height(), QImage::Format_RGB32);
        fill.fill(QColor(26, 18, 18));
        pg.Image({line.left, line.top}, fill);
      }
      pg.Text({line.left + 5, line.top, line.right, line.bottom}, QLatin1String(lines[i]),
              int(i) == selected ? QColor(235, 85, 19) : QColor(88, 95, 105));
    }
  };
  if (page == QLatin1String("Single_Comb")) {
    namespace sc = skin::single_comb_page;
    pg.Look(sc::kComboMode, QStringLiteral("Down"));
    pg.Caption(sc::kSingleMode, QStringLiteral("Single key"), kCaption);
    pg.Caption(sc::kComboMode, QStringLiteral("Combination"), QColor(235, 85, 19));
    pg.Text(sc::kInputKeyText, QStringLiteral("Key to send"), kText);
    pg.Text(sc::kListCaption, QStringLiteral("Combinations"), kText);
    pg.Text(sc::kComboCaption, QStringLiteral("Combination"), kText);
    pg.Caption(sc::kSingleCapture, QStringLiteral("Start Recording"), kCaption);
    pg.Caption(sc::kComboCapture, QStringLiteral("Start Recording"), kCaption);
    pg.Caption(sc::kNew, QStringLiteral("New"), kCaption);
    pg.Caption(sc::kDelete, QStringLiteral("Delete"), kCaption);
    list(sc::kList, {"Combination 1", "Combination 2", "Copy all"}, 1, 16);
    pg.Text(sc::kComboText, QStringLiteral("\u201CCtrl\u201D + \u201CAlt\u201D + \u201CDelete\u201D"),
            QColor(235, 85, 19), Qt::AlignLeft, true);
  } else if (page == QLatin1String("Macro")) {
    namespace mp = skin::macro_page;
    pg.Look(mp::kRecord, QStringLiteral("Down"));
    pg.Look(mp::kLoopToggle, QStringLiteral("Down"));
    pg.Text(mp::kMacroListCaption, QStringLiteral("Macros"), kText);
    pg.Text(mp::kEventListCaption, QStringLiteral("Key events"), kText);
    pg.Caption(mp::kLoopToggle, QStringLiteral("Repeat"), kOrange);
    pg.Caption(mp::kDelayToggle, QStringLiteral("Delays"), kCaption);
    pg.Caption(mp::kSetDelay, QStringLiteral("Set delay"), kCaption);
    pg.Caption(mp::kRecord, QStringLiteral("Stop Recording"), kPressedDark);
    pg.Caption(mp::kNew, QStringLiteral("New"), kCaption);
    pg.Caption(mp::kDelete, QStringLiteral("Delete"), kCaption);
    pg.Text(mp::kLoopField, QStringLiteral(" 3"), QColor(255, 0, 0));
    pg.Text(mp::kDelayField, QStringLiteral(" 50"), QColor(255, 0, 0));
    list(mp::kNameList, {"Macro 1", "Macro 2"}, 0, 16);
    // The event list with its icons.
    const char* events[] = {"Ctrl", "C", "120 ms", "C", "Ctrl"};
    const char* icons[] = {"down", "down", "delay", "up", "up"};
    for (int i = 0; i < 5; ++i) {
      const int top = mp::kEventList.top + i * 16;
      const bool selected = i == 2;
      if (selected) {
        QImage fill(mp::kEventList.Width(), 16, QImage::Format_RGB32);
        fill.fill(QColor(26, 18, 18));
        pg.Image({mp::kEventList.left, top}, fill);
      }
      pg.Image({mp::kEventList.left + 5, top},
               skins.at(QStringLiteral("icon/%1_%2.png")
                            .arg(QLatin1String(icons[i]),
                                 selected ? QStringLiteral("select") : QStringLiteral("normal"))));
      pg.Text({mp::kEventList.left + 26, top, mp::kEventList.right, top + 16}, QLatin1String(events[i]),
              selected ? QColor(235, 85, 19) : QColor(88, 95, 105));
    }
  } else if (page == QLatin1String("Base")) {
    namespace bp = skin::base_page;
    pg.Text(bp::kInfoText, QStringLiteral("Choose a function for this key:"), kText);
    list(bp::kList, {"Cut", "Copy", "Paste", "Select all", "Find", "New", "Print", "Save", "Undo"}, 2, 18);
  } else if (page == QLatin1String("Mouse")) {
    namespace mo = skin::mouse_page;
    pg.Text(mo::kInfoText, QStringLiteral("Choose a mouse function:"), kText);
    list(mo::kList,
         {"Left button", "Right button", "Middle button", "Previous page", "Next page", "Double click"}, 3,
         18);
  } else if (page == QLatin1String("Media")) {
    namespace md = skin::media_page;
    pg.Look(md::kButtons[1], QStringLiteral("Down"));
    pg.Look(md::kButtons[13], QStringLiteral("Over"));
    pg.Text(md::kInfoText1, QStringLiteral("Multimedia"), kText);
    pg.Text(md::kInfoText2, QStringLiteral("Internet and programs"), kText);
  }
  p.Image({sd::kPageArea.left, sd::kPageArea.top}, pg.Done());
  return p.Done();
}

QImage Profile(const SkinSet& skins) {
  namespace pp = skin::profile_page;
  Preview p(skins, QStringLiteral("Profile"));
  const char* names[] = {"Profile 1", "Games", "Office", "Profile 4", "Profile 5", "Profile 6", "Profile 7"};
  for (int row = 0; row < pp::kRowCount; ++row) {
    const skin::Rect rowRect = pp::Row(row);
    const bool selected = row == 2;
    const bool autoSwitch = row == 1 || row == 2;
    for (size_t c = 0; c < pp::kCells.size(); ++c) {
      const skin::Rect cell = Offset(pp::kCells[c], rowRect.left, rowRect.top);
      const bool alt = autoSwitch && c == 3;
      if (selected) {
        p.Look(cell, alt ? QStringLiteral("Down2") : QStringLiteral("Down"));
      } else if (alt) {
        p.Look(cell, QStringLiteral("Normal2"));
      } else if (row == 4 && c == 0) {
        p.Look(cell, QStringLiteral("Over"));
      }
    }
    const QColor ink =
        selected ? QColor(236, 27, 35) : (row == 4 ? QColor(106, 124, 145) : QColor(255, 85, 19));
    p.Caption(Offset(pp::kCells[0], rowRect.left, rowRect.top), QLatin1String(names[row]), ink);
    if (row == 1) p.Caption(Offset(pp::kCells[2], rowRect.left, rowRect.top), QStringLiteral("quake3"), ink);
    if (row == 2) p.Caption(Offset(pp::kCells[1], rowRect.left, rowRect.top), QStringLiteral("work"), ink);
  }
  p.Text(pp::kTitleText, QStringLiteral("Profile"), kCaption, Qt::AlignCenter);
  const char* headings[] = {"Profile", "Note", "Program", "Auto Switch"};
  for (size_t i = 0; i < 4; ++i)
    p.Text(pp::kHeadings[i], QLatin1String(headings[i]), kCaption, Qt::AlignCenter);
  p.Caption(pp::kImport, QStringLiteral("Import"), kCaption);
  p.Caption(pp::kExport, QStringLiteral("Export"), kCaption);
  p.Look(pp::kOk, QStringLiteral("Down"));
  p.Caption(pp::kOk, QStringLiteral("OK"), kPressedDark);
  p.Caption(pp::kCancel, QStringLiteral("Cancel"), kCaption);
  return p.Done();
}

QImage Confirm(const SkinSet& skins, bool rate, bool warning) {
  namespace cd = skin::confirm_dialog;
  Preview p(skins, rate ? QStringLiteral("Rate") : QStringLiteral("Restore"));
  if (rate) {
    p.Look(skin::rate_dialog::kChoices[0], QStringLiteral("Down"));
    p.Look(skin::rate_dialog::kChoices[2], QStringLiteral("Over"));
    p.Text(cd::kTitleText, QStringLiteral("Report Rate"), kText, Qt::AlignCenter);
    p.Text(skin::rate_dialog::kMessageText, QStringLiteral("Choose the keyboard's report rate:"), kText);
  } else {
    p.Text(cd::kTitleText, warning ? QStringLiteral("Warning") : QStringLiteral("Restore"), kText,
           Qt::AlignCenter);
    p.Text(skin::restore_dialog::kMessageText,
           warning ? QStringLiteral("All 8 combination slots are in use; the key was reset to its default.")
                   : QStringLiteral("Give every key back its default function?"),
           kText, Qt::AlignLeft, true);
  }
  p.Look(cd::kCancel, QStringLiteral("Over"));
  p.Caption(cd::kOk, QStringLiteral("OK"), kCaption);
  p.Caption(cd::kCancel, QStringLiteral("Cancel"), kHover);
  return p.Done();
}

QImage Progress(const SkinSet& skins) {
  namespace pw = skin::progress_window;
  QImage image = skins.at(QStringLiteral("Progress_Normal.png")).copy();
  QPainter p(&image);
  const QImage& filled = skins.at(QStringLiteral("Progress_Over.png"));
  const int width = 40 * pw::kBar.Width() / 100;
  p.drawImage(QPoint(pw::kBar.left, pw::kBar.top),
              filled.copy(pw::kBar.left, pw::kBar.top, width, pw::kBar.Height()));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(QColor(0x58, 0x5F, 0x69));
  p.drawText(QRectF(9, 4, 150, 21), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Updating the keyboard"));
  p.drawText(QRectF(37, 45, 322, 82), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("The settings are being written to the keyboard. Please wait."));
  return image;
}

}  // namespace

std::vector<NamedImage> MakePreviews(const SkinSet& skins, const KeyLayout& layout) {
  return {
      {QStringLiteral("preview_main"), MainWindow(skins, layout)},
      {QStringLiteral("preview_setting_single_comb"), SettingWith(skins, 0, QStringLiteral("Single_Comb"))},
      {QStringLiteral("preview_setting_macro"), SettingWith(skins, 1, QStringLiteral("Macro"))},
      {QStringLiteral("preview_setting_base"), SettingWith(skins, 2, QStringLiteral("Base"))},
      {QStringLiteral("preview_setting_media"), SettingWith(skins, 3, QStringLiteral("Media"))},
      {QStringLiteral("preview_setting_mouse"), SettingWith(skins, 4, QStringLiteral("Mouse"))},
      {QStringLiteral("preview_profile"), Profile(skins)},
      {QStringLiteral("preview_rate"), Confirm(skins, true, false)},
      {QStringLiteral("preview_restore"), Confirm(skins, false, false)},
      {QStringLiteral("preview_warning"), Confirm(skins, false, true)},
      {QStringLiteral("preview_progress"), Progress(skins)},
  };
}

}  // namespace j6::skingen
