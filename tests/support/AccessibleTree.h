#pragma once

// What an assistive technology reads of a window, walked in-process through the same
// QAccessible interfaces that the platform bridge hands to it.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace AccessibleTree {

using namespace Qt::StringLiterals;

struct Node {
    QAccessibleInterface* iface = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString className;
    QString objectName;
    QAccessible::State state;
    int depth = 0;

    bool focusable() const { return state.focusable; }
    // The text a Text interface reads; empty when there is none.
    QString text() const
    {
        QAccessibleTextInterface* t = iface ? iface->textInterface() : nullptr;
        return t ? t->text(0, t->characterCount()) : QString();
    }
    QString describe() const
    {
        return u"%1%2 role=0x%3 name=\"%4\" description=\"%5\"%6"_s.arg(QString(depth * 2, u' '), className)
            .arg(int(role), 0, 16)
            .arg(name, description, focusable() ? u" focusable"_s : QString());
    }
};

// Roles a person works or reads; the rest are containers, which count only when they take
// the focus or hold nothing a reader could reach instead.
inline bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Window:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::Separator:
    case QAccessible::Border:
    case QAccessible::Whitespace:
    case QAccessible::LayeredPane:
    case QAccessible::ScrollBar:
    case QAccessible::MenuBar:
    case QAccessible::ToolBar:
    case QAccessible::Splitter:
    case QAccessible::Grip:
    case QAccessible::NoRole:
        return false;
    default:
        return true;
    }
}

// Every shown node under `root`, depth first; hidden subtrees are not entered.
inline QList<Node> walk(QObject* root)
{
    QList<Node> out;
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* iface, int depth) {
        if (!iface || !iface->isValid())
            return;
        const QAccessible::State state = iface->state();
        if (state.invisible)
            return;
        Node n;
        n.iface = iface;
        n.role = iface->role();
        n.name = iface->text(QAccessible::Name).trimmed();
        n.description = iface->text(QAccessible::Description).trimmed();
        n.state = state;
        n.depth = depth;
        if (QObject* o = iface->object()) {
            n.className = QString::fromLatin1(o->metaObject()->className());
            n.objectName = o->objectName();
        } else {
            n.className = u"(item)"_s;
        }
        out.append(n);
        const int count = iface->childCount();
        for (int i = 0; i < count; ++i)
            visit(iface->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(root), 0);
    return out;
}

// The nodes a reader meets as controls: those of a control's role, those that take the
// focus, and views of their own kind with nothing inside (a painted view that exposes
// nothing). Plain empty widgets are the layout's spacers.
inline bool isShownControl(const Node& n)
{
    if (n.depth == 0)
        return false;
    if (isControlRole(n.role) || n.focusable())
        return true;
    // Scroll bars and splitter handles are the frame's, not controls a reader names.
    if (n.role == QAccessible::ScrollBar || n.role == QAccessible::Grip || n.role == QAccessible::Splitter)
        return false;
    return n.iface->childCount() == 0 && n.className != u"QWidget"_s;
}

struct Counts {
    int shown = 0;
    int named = 0;
    int tooltipOnly = 0;
    int unnamed = 0;
    QStringList unnamedNodes;
    QStringList tooltipOnlyNodes;
};

inline Counts count(const QList<Node>& nodes)
{
    Counts c;
    for (const Node& n : nodes) {
        if (!isShownControl(n))
            continue;
        ++c.shown;
        if (!n.name.isEmpty()) {
            ++c.named;
        } else if (!n.description.isEmpty()) {
            ++c.tooltipOnly;
            c.tooltipOnlyNodes.append(n.describe().trimmed());
        } else {
            ++c.unnamed;
            c.unnamedNodes.append(n.describe().trimmed());
        }
    }
    return c;
}

} // namespace AccessibleTree
