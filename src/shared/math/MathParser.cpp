/*
 * Runs one MathReader over the source and returns its list, or the message of a Failure thrown at
 * any depth of the reading.
 */
#include "shared/math/MathParser.h"

#include "shared/math/MathReader.h"

using namespace Qt::StringLiterals;

std::variant<MathList, MathParser::Error> MathParser::parse(const QString& source)
{
    if (source.trimmed().isEmpty())
        return Error{u"The formula is empty."_s};
    try {
        MathReader reader(source);
        MathList list = reader.list(MathReader::Stops{});
        // A source holding only a comment, such as %x, passes the first test but gives no atoms.
        if (list.empty())
            return Error{u"The formula is empty."_s};
        return list;
    } catch (const MathReader::Failure& failure) {
        return Error{failure.message};
    }
}
