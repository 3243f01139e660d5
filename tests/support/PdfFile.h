#pragma once

#include <QByteArray>
#include <QList>

// Small PDF files built in memory, for the previews' tests and benchmarks.
namespace PdfFile {

// A PDF of the numbered objects given (object 1 is the catalogue), with a correct
// cross-reference table.
inline QByteArray pdf(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A stream object of the content given; `dictionary` adds entries such as a filter.
inline QByteArray stream(const QByteArray& content, const QByteArray& dictionary = {})
{
    return "<< /Length " + QByteArray::number(content.size()) + (dictionary.isEmpty() ? "" : " " + dictionary)
        + " >>\nstream\n" + content + "\nendstream";
}

} // namespace PdfFile
