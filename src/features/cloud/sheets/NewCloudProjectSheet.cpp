/*
 * Takes a name, has the cloud store create the project and points the app's selection at the
 * result. The m_creating flag is set before the request and is not reset, since the sheet closes
 * after the one attempt. The request runs in a static coroutine that holds the two stores directly
 * and the sheet through a QPointer, so the new project is selected even if the sheet has gone.
 */
#include "features/cloud/sheets/NewCloudProjectSheet.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "shared/cloud/CloudStore.h"
#include "shared/components/UiLog.h"
#include "shared/text/Text.h"

#include <QLineEdit>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

NewCloudProjectSheet::NewCloudProjectSheet(AppStore& store, CloudStore& cloud, QWidget* parent)
    : SheetDialog(parent, kWidth, u"New Quillmere project"_s, u"Create"_s)
    , m_store(store)
    , m_cloud(cloud)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"newCloudProjectSheet"_s);

    m_name = new QLineEdit(this);
    m_name->setObjectName(u"projectName"_s);
    m_name->setPlaceholderText(u"Project name"_s);
    body()->addWidget(m_name);

    connect(m_name, &QLineEdit::textChanged, this, &NewCloudProjectSheet::updateAction);
    connect(this, &SheetDialog::actionRequested, this, &NewCloudProjectSheet::create);
    updateAction();
}

void NewCloudProjectSheet::updateAction() { setActionEnabled(!m_creating && !Text::isBlankField(m_name->text())); }

void NewCloudProjectSheet::create()
{
    const QString name = m_name->text();
    // Repeats the button's condition because create() is public and can be called without the
    // button.
    if (m_creating || Text::isBlankField(name))
        return;
    m_creating = true;
    updateAction();
    createIn(&m_store, &m_cloud, this, name);
}

QCoro::Task<> NewCloudProjectSheet::createIn(AppStore* store, CloudStore* cloud, QPointer<NewCloudProjectSheet> sheet,
                                             QString name)
{
    std::optional<QString> id;
    try {
        id = co_await cloud->createProject(name);
    } catch (...) {
        // The store keeps its own failures; anything else is unexpected.
        Failure::log(std::current_exception(), lcUi(), u"creating a cloud project failed"_s);
    }
    // The id stays empty after an exception, and then both selections are left as they were.
    if (id) {
        store->setCloudSelection(*id);
        store->setSelection(std::nullopt);
    }
    if (sheet)
        sheet->dismiss();
}
