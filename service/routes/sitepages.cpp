#include "sitepages.h"

#include "htmltext.h"
#include "productfacts.h"

namespace service {

namespace {

// DB-IP's own wording of the link; the NRO's notice names it and its site.
std::string CreditHtml(const DataCredit &credit)
{
    std::string credits;
    if (credit.dbIp)
        credits += "<p>IP 数据：<a href=\"https://db-ip.com\">IP Geolocation by DB-IP</a></p>\n";
    if (credit.nro)
        credits += "<p>国家数据：<a href=\"https://www.nro.net\">Number Resource Organization (NRO)</a>，"
                   "CC BY 4.0</p>\n";
    std::string licences;
    for (const std::string &licence : credit.licences)
        licences += (licences.empty() ? "" : "、") + HtmlEscaped(licence);
    if (!licences.empty())
        credits += "<p>数据许可：" + licences + "</p>\n";
    return credits;
}

std::string Page(std::string_view title, const std::string &body, const DataCredit &credit)
{
    // A phone lays the page out at its own width: the mobile page is opened from the window's QR code.
    // A long word, such as the version a request names, breaks rather than widen the page past it.
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"UTF-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<style>body{overflow-wrap:anywhere}</style>\n<title>" +
           std::string(title) + "</title>\n</head>\n<body>\n" + body + CreditHtml(credit) + "</body>\n</html>\n";
}

std::string PackageLink(std::string_view packageUrl)
{
    return "<p><a href=\"" + HtmlEscaped(packageUrl) + "\">下载 Quellory " + std::string(LatestVersion) +
           "（桌面版）</a></p>\n";
}

std::string VersionVerdict(const std::optional<std::string> &askedVersion)
{
    if (!askedVersion || askedVersion->empty())
        return "<p>请求中没有注明版本。最新版本是 " + std::string(LatestVersion) + "。</p>\n";
    const std::string named = "<p>您的版本 <b>" + HtmlEscaped(*askedVersion) + "</b> ";
    if (*askedVersion == std::string(quellory::ProductCode) + std::string(LatestVersion))
        return named + "已是最新版本，无需更新。</p>\n";
    return named + "不是最新版本。最新版本是 " + std::string(LatestVersion) + "。</p>\n";
}

} // namespace

std::string UpdatePageHtml(const std::optional<std::string> &askedVersion, std::string_view packageUrl,
                           const DataCredit &credit)
{
    return Page("Quellory 软件更新",
                "<h1>Quellory 软件更新</h1>\n" + VersionVerdict(askedVersion) + PackageLink(packageUrl), credit);
}

std::string MobilePageHtml(std::string_view packageUrl, const DataCredit &credit)
{
    return Page("Quellory 手机版",
                "<h1>Quellory 手机版</h1>\n<p>Quellory 没有手机版，只有桌面版。</p>\n" + PackageLink(packageUrl),
                credit);
}

} // namespace service
