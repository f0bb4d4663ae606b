#pragma once

#include "endpoints.h"
#include "lookuplimits.h"
#include "publicaddress.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

namespace Ui {
class TForm1;
}

// Program-wide identity texts, empty until the main window's creation sets them.
extern QString SoftTitle;
extern QString SoftCode;

// The main window: the query page, the mobile page, the about page and the
// bottom row of buttons. Every user action is one handler here.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<lookups::LocalDateTime()>;
    using UrlOpener = std::function<void(const QString &url)>;

    // Opens url with the desktop's default browser, passing it on unchanged and without waiting.
    static void OpenInDefaultBrowser(const QString &url);

    // limits bound the web request of each of the two lookups; a test may shorten them.
    explicit TForm1(lookups::Endpoints endpoints = {}, Clock clock = lookups::LocalNow,
                    UrlOpener openUrl = OpenInDefaultBrowser, lookups::LookupLimits limits = {},
                    QWidget *parent = nullptr);
    ~TForm1() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void ComboBox_UrlDblClick();
    void ComboBox_UrlKeyPress(QChar &key);
    void Button4Click();
    void Button5Click();
    void Button3Click();

    QString PassingCharacters(const QString &typed);
    bool FilterKeyPress(QObject *receiver, const QKeyEvent &event);
    bool FilterInputMethod(QLineEdit &editor, const QInputMethodEvent &event);
    void AppendToMemo(const QString &text);
    void ShowMessage(const QString &text);

    // The controls as the layout file places them; its generated header stays out of this one.
    const std::unique_ptr<Ui::TForm1> m_ui;
    const lookups::Endpoints m_endpoints;
    const Clock m_clock;
    const UrlOpener m_openUrl;
    const lookups::LookupLimits m_limits;
};
