#include "Fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

void InstallFontSubstitutions() {
    // IPA Gothic (fonts-ipafont-gothic): "IPAGothic" fixed pitch, "IPAPGothic"
    // proportional; the others follow for systems without it.
    const QStringList mono{QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                           QStringLiteral("monospace")};
    const QStringList prop{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                           QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")};
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ ゴシック"), mono);
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), prop);
    QFont::insertSubstitutions(QString::fromUtf8("標準ゴシック"), prop);
}
