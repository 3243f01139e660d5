#include "features/settings/SettingsForm.h"

#include <QVBoxLayout>

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane itself has nothing to show focused: Tab goes from the tab bar straight to
    // its first control, which the scroll area brings into view.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 18, 20, 20);
    m_column->setSpacing(18);
    m_column->addStretch(1);
    setWidget(content);
}

void SettingsForm::add(QWidget* section, int index)
{
    // The last item is the stretch that keeps the sections at the top.
    const int end = m_column->count() - 1;
    m_column->insertWidget(index < 0 || index > end ? end : index, section);
}

int SettingsForm::indexOf(QWidget* section) const { return m_column->indexOf(section); }
