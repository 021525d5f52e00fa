#pragma once
// The address edit box of the collect page with its hint rules: a click empties
// the box only when it holds exactly one of the three hints, and leaving it
// empty brings back the hint of the chosen mode (none while no mode is chosen).
// The hint is only a hint: typed or pasted text replaces it, wherever the
// cursor stood.

#include <QLineEdit>

namespace varnel::gui {

class AddressBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit AddressBox(QWidget* parent = nullptr);

  static QString HintFor(const QString& inputMode);
  static bool IsHint(const QString& text);
  // `text` without a hint it begins with (a paste or typing after the hint).
  static QString WithoutHint(const QString& text);
  // The address the box holds: empty while it shows a hint.
  QString Address() const { return WithoutHint(text()).trimmed(); }

  // The input mode whose hint returns on focus loss; empty for none.
  void SetInputMode(const QString& inputMode) { m_inputMode = inputMode; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private slots:
  void DropHint(const QString& edited);

 private:
  QString m_inputMode;
};

}  // namespace varnel::gui
