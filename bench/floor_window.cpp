// A fair floor for the start: a window of the main window's size that draws the same kind
// of text the application's first frame does, with the least work that takes: the
// interface and code fonts, a few labels, a line edit and a 20-row list. It marks its
// first paint the way the application does, for bench_startup to compare against.
#include "MarkedWindow.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QStyleFactory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont font(const QString& family, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setFont(font(u"Inter"_s, 13));
    MarkedWindow window;
    window.setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);
    auto* list = new QListWidget;
    for (int i = 0; i < 20; ++i)
        list->addItem(u"workspace-%1 · quillmere/branch-%1"_s.arg(i + 1));
    list->setFixedWidth(260);
    columns->addWidget(list);
    auto* rows = new QVBoxLayout;
    auto* title = new QLabel(u"A workspace"_s);
    title->setFont(font(u"Inter"_s, 15, QFont::DemiBold));
    rows->addWidget(title);
    rows->addWidget(new QLabel(u"Ask for a change, or describe what to build."_s));
    auto* code = new QLabel(u"git worktree add ../feature -b feature main"_s);
    code->setFont(font(u"JetBrains Mono"_s, 12));
    rows->addWidget(code);
    rows->addStretch();
    auto* note = new QLabel(u"Enter sends, Shift+Enter adds a line"_s);
    note->setFont(font(u"Inter"_s, 11));
    rows->addWidget(note);
    rows->addWidget(new QLineEdit(u"Hello"_s));
    columns->addLayout(rows);
    window.setCentralWidget(central);
    window.resize(1360, 860);
    window.show();
    return app.exec();
}
