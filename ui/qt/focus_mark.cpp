#include "focus_mark.h"

#include <QApplication>
#include <QPainter>

namespace tarvel {

FocusMark::FocusMark(QWidget* window) : QFocusFrame(window), window_(window) {
    setObjectName(QStringLiteral("focusMark"));
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

// Lies over the focused control, inside its edges, so it covers none of its neighbours.
void FocusMark::follow(QWidget* focused) {
    if (!focused || !window_->isAncestorOf(focused)) return hide();
    setParent(focused->parentWidget());
    setGeometry(focused->geometry());
    raise();
    show();
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace tarvel
