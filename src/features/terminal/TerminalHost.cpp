#include "features/terminal/TerminalHost.h"

#include "features/terminal/TerminalView.h"
#include "features/terminal/TerminalViewPool.h"

#include <QTimer>
#include <QVBoxLayout>

TerminalHost::TerminalHost(Workspace workspace, Repo repo, QWidget* parent)
    : QWidget(parent)
    , m_workspace(std::move(workspace))
    , m_repo(std::move(repo))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    attach();
}

TerminalHost::~TerminalHost() { release(m_view); }

TerminalView* TerminalHost::view() const { return m_view; }

void TerminalHost::refresh(const Workspace& workspace, const Repo& repo)
{
    m_workspace = workspace;
    m_repo = repo;
    if (m_view != TerminalViewPool::shared().view(m_workspace, m_repo))
        attach();
}

void TerminalHost::release(TerminalView* view)
{
    if (!view || view->parentWidget() != this)
        return;
    if (TerminalViewPool::shared().holds(view)) {
        view->hide();
        view->setParent(nullptr);
    } else {
        // Closed by a restart or an archive: its shell has ended and nothing shows it again.
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

void TerminalHost::attach()
{
    TerminalView* previous = m_view;
    TerminalView* view = TerminalViewPool::shared().view(m_workspace, m_repo);
    if (previous != view)
        release(previous);
    m_view = view;
    // Taken from whichever host showed it before; that host's layout lets go by itself.
    view->setParent(this);
    layout()->addWidget(view);
    view->show();
    // In its window only once this turn of the event loop has laid it out.
    QTimer::singleShot(0, view, [view] {
        if (view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
}
