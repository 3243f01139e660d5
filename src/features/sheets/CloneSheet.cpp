/*
 * Takes an address, starts one clone in the store and closes when that ends. updateAction() keeps
 * the action button in step with the field and with m_cloning, clone() puts the sheet in its busy
 * state, and cloneIn() does the waiting apart from the sheet, which may be closed meanwhile.
 */
#include "features/sheets/CloneSheet.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/text/Text.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <exception>

using namespace Qt::StringLiterals;

CloneSheet::CloneSheet(AppStore& store, QWidget* parent)
    : SheetDialog(parent, kWidth, u"Clone a repository"_s, u"Clone"_s)
    , m_store(store)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"cloneSheet"_s);

    auto* explanation = new QLabel(u"Quillmere clones it into ~/Quillmere/repos with your own git credentials."_s, this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setFont(TextStyles::font(TextStyle::body));
    TextColor::set(explanation, Theme::subtle);
    body()->addWidget(explanation);

    m_url = new QLineEdit(this);
    m_url->setObjectName(u"address"_s);
    m_url->setPlaceholderText(u"https://github.com/owner/repo.git"_s);
    body()->addWidget(m_url);

    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(new Spinner(Spinner::Size::small, m_progress));
    auto* cloning = new QLabel(u"Cloning…"_s, m_progress);
    TextColor::set(cloning, Theme::subtle);
    progress->addWidget(cloning);
    m_progress->hide();
    closingRow()->insertWidget(0, m_progress);

    connect(m_url, &QLineEdit::textChanged, this, &CloneSheet::updateAction);
    connect(this, &SheetDialog::actionRequested, this, &CloneSheet::clone);
    // The field starts empty, so this disables the action before the first keystroke.
    updateAction();
}

void CloneSheet::updateAction() { setActionEnabled(!m_cloning && !Text::trimField(m_url->text()).isEmpty()); }

void CloneSheet::clone()
{
    const QString address = Text::trimField(m_url->text());
    // clone() is public, so the button's condition is checked again here: a second call or a blank
    // address does nothing.
    if (m_cloning || address.isEmpty())
        return;
    // Not set back: the sheet closes after the clone, failed or not.
    m_cloning = true;
    m_progress->show();
    updateAction();
    cloneIn(&m_store, this, address);
}

// Takes the store and a copy of the address, not members, because the sheet may be deleted during
// the wait. The store itself has to outlive the clone.
QCoro::Task<> CloneSheet::cloneIn(AppStore* store, QPointer<CloneSheet> sheet, QString address)
{
    try {
        co_await store->cloneRepository(address);
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"cloning from the sheet failed"_s);
    }
    if (sheet)
        sheet->dismiss();
}
