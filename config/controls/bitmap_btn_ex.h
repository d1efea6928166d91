// CBitmapBtnEx: the skinned button of the profile page's list. It behaves as CBitmapBtnExEx, with one
// more look (forced down shows pressed in push mode too), its image stretched over the whole button, and a
// caption in the dialog font that can run horizontally or be turned a quarter either way.
#pragma once

#include "config/controls/bitmap_btn_ex_ex.h"

namespace j6 {

enum class CaptionDirection { kHorizontal = 0, kRotated90 = 2, kRotated270 = 3 };

class CBitmapBtnEx : public CBitmapBtnExEx {
  Q_OBJECT

 public:
  explicit CBitmapBtnEx(QWidget* parent = nullptr);

  // Each image is a copy of the width x height pixels at (x, y) of its source; a null source leaves that
  // image empty.
  void SetImages(const SkinImage& normal, const SkinImage& normalAlt, const SkinImage& over,
                 const SkinImage& down, const SkinImage& downAlt, const SkinImage& disabled, int x, int y,
                 int width, int height);

  void SetCaption(const QString& caption, CaptionDirection direction = CaptionDirection::kHorizontal);

  LookChoice CurrentLook() const override { return ExButtonLook(State(), ExTable::kEx); }

 protected:
  void DrawImage(QPainter& painter, const QImage& image) override;
  void DrawCaption(QPainter& painter, const QColor& colour) override;

 private:
  CaptionDirection m_direction = CaptionDirection::kHorizontal;
  static constexpr int kCaptionFontHeight = 12;
};

}  // namespace j6
