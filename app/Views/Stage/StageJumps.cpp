#include "StageJumps.h"

namespace tavo {

QString StageJump::label() const
{
    if (cause.kind == Cause::Kind::cut)
        return QStringLiteral("Cut, ") + oneDecimal(e - s) + QStringLiteral(" s out");
    QString word;
    switch (cause.edit.kind) {
    case StageAutoEdit::Kind::pause:
        return QStringLiteral("Pause, ") + oneDecimal(e - s) + QStringLiteral(" s out");
    case StageAutoEdit::Kind::filler:
        word = QStringLiteral("Filler");
        break;
    case StageAutoEdit::Kind::stumble:
        word = QStringLiteral("Stumble");
        break;
    case StageAutoEdit::Kind::falseStart:
        word = QStringLiteral("False Start");
        break;
    }
    const QString said = cause.edit.said();
    if (said.isEmpty())
        return word;
    return word + QStringLiteral(", \u201C") + said + QStringLiteral("\u201D");
}

} // namespace tavo
