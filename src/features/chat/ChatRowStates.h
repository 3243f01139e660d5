#pragma once

#include "features/chat/ToolCardModel.h"
#include "shared/markdown/MarkdownView.h"

#include <QHash>
#include <QUuid>

// What the reader did to the rows of one transcript, by item id: which tool cards they
// opened or closed and which view they chose in an answer's diagrams and previews. The
// chat pane owns one and hands it to every row it makes; a row reads it when made and
// writes it on every change, so a row that is scrolled away, destroyed and made again
// looks exactly as before. Nothing here is saved: a pane built anew starts empty.
class ChatRowStates {
public:
    ToolCardModel::Disclosure disclosure(const QUuid& itemId) const { return m_disclosures.value(itemId); }
    void setDisclosure(const QUuid& itemId, const ToolCardModel::Disclosure& disclosure);

    MarkdownView::BlockChoices blockChoices(const QUuid& itemId) const { return m_choices.value(itemId); }
    void setBlockChoices(const QUuid& itemId, const MarkdownView::BlockChoices& choices);

    // When an item leaves the transcript (a revert, a cleared chat).
    void forget(const QUuid& itemId);
    void clear();

private:
    QHash<QUuid, ToolCardModel::Disclosure> m_disclosures;
    QHash<QUuid, MarkdownView::BlockChoices> m_choices;
};
