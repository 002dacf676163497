#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>

namespace tarvel {
namespace {

// The application, named for people rather than by its command.
class AccessibleApplication : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromLatin1(kAccessibleApplicationName)
                                      : QAccessibleApplication::text(t);
    }
};

// A drive list named by its own name, its current drive as its value, its drop-down list as its
// child. (Qt names a combo box by its current text on Linux.)
class AccessibleDriveList : public QAccessibleWidget {
public:
    explicit AccessibleDriveList(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? box()->currentText() : QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) return box()->showPopup();
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Describe(const QString& className, QObject* object) {
    if (className == QLatin1String("QApplication") && object == qApp) return new AccessibleApplication;
    // A top-level window, named by its title (Qt would make it an unnamed filler).
    if (className == QLatin1String("tarvel::MainWindow")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (className == QLatin1String("tarvel::DriveListBox")) {
        return new AccessibleDriveList(static_cast<QComboBox*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() { QAccessible::installFactory(Describe); }

}  // namespace tarvel
