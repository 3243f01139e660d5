#pragma once

#include "features/cloud/sheets/RowList.h"

#include <QLabel>
#include <QStringList>

// Each row of a sheet's list as the texts of its labels (not its symbols), joined by " | ".
inline QStringList rowTexts(const RowList* list)
{
    using namespace Qt::StringLiterals;
    QStringList out;
    for (const QWidget* row : list->rows()) {
        QStringList texts;
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            if (label->pixmap().isNull())
                texts.append(label->text());
        }
        out.append(texts.join(u" | "_s));
    }
    return out;
}
