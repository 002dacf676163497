// A clear frame on the control that has the keyboard focus: the default style marks the
// focus of some controls faintly (lists, buttons) or not at all (the scroll bar). A focus frame,
// it is no control of its own for screen readers.
#pragma once

#include <QFocusFrame>

namespace tarvel {

class FocusMark : public QFocusFrame {
public:
    // Follows the focus among the controls of window.
    explicit FocusMark(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* focused);

    QWidget* window_;
};

}  // namespace tarvel
