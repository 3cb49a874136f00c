/*
 * Returns the key, feed and version macros set at build time, and the architecture Qt was compiled
 * for, not the machine's.
 */
#include "UpdateConfig.h"

#include <QSysInfo>

namespace tavo::update {

QString UpdateConfig::publicKey()
{
    return QStringLiteral(TAVO_UPDATE_PUBLIC_KEY);
}

QString UpdateConfig::feed()
{
    return QStringLiteral(TAVO_UPDATE_FEED);
}

QString UpdateConfig::appVersion()
{
    return QStringLiteral(TAVO_APP_VERSION);
}

QString UpdateConfig::architecture()
{
    return QSysInfo::buildCpuArchitecture();
}

} // namespace tavo::update
