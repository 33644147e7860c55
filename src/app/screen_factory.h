#pragma once
// Makes test screens by class name: every screen class of the program has a maker here.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ScreenFactory {

using Maker = std::function<QWidget *(QWidget *parent)>;

// A new screen of the named class, or nullptr when no screen class has that name. The screen is
// made as it is; a screen built on TestViewController gets its exam key from
// TestViewController::viewControllerWithExamKey.
QWidget *makeScreen(const QString &className, QWidget *parent = nullptr);

// The names of all screen classes, sorted.
QStringList classNames();

} // namespace ScreenFactory
