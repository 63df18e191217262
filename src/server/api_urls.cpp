/*
 * Cuts the API suffix off the configured base address, then appends a full path that brings its
 * own "/api".
 */
#include "server/api_urls.h"

#include "core/deployment.h"

QString ApiUrls::_host()
{
    const QString base = Deployment::apiBaseUrl();
    const QString ending = QLatin1Char('/') + QLatin1String(kApiPrefix);
    if (base.endsWith(ending))
        return base.left(base.size() - ending.size());
    return base;
}

QString ApiUrls::kitchenStatus() { return _host() + QStringLiteral("/api/chef/kitchen-status"); }
