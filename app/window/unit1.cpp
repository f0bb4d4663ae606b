#include "unit1.h"

#include "ui_unit1.h"

#include "locationquery.h"
#include "productfacts.h"
#include "productversion.h"
#include "updatepage.h"
#include "utf16text.h"
#include "workareamessagebox.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTextCursor>

#include <limits>

QString SoftTitle;
QString SoftCode;

void TForm1::OpenInDefaultBrowser(const QString &url)
{
    // xdg-open takes the URL as one argument, exactly as built; nothing is shown when it fails.
    QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

TForm1::TForm1(lookups::Endpoints endpoints, Clock clock, UrlOpener openUrl, lookups::LookupLimits limits,
               QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), m_endpoints(std::move(endpoints)),
      m_clock(std::move(clock)), m_openUrl(std::move(openUrl)), m_limits(limits)
{
    m_ui->setupUi(this);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(406, 303);

    // The layout is drawn for Microsoft YaHei at 13 px; where it is missing, a
    // CJK face of the same role keeps the Chinese captions readable.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    windowFont.setPixelSize(13);
    setFont(windowFont);

    m_ui->Label1->setText(FromUtf16(lookups::MakerHost));
    m_ui->Label1->resize(m_ui->Label1->width(), m_ui->Label1->heightForWidth(m_ui->Label1->width()));

    // The field holds text of any length, pasted or put there by the public address lookup;
    // Qt's editor would cut it at 32767 characters.
    m_ui->ComboBox_Url->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    m_ui->ComboBox_Url->installEventFilter(this);
    m_ui->ComboBox_Url->lineEdit()->installEventFilter(this);
    // The download code's page is hidden at start: its picture is decoded when the page first shows.
    m_ui->Image1->installEventFilter(this);

    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(m_ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(m_ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);

    FormCreate();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_ui->Button1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    SoftCode = QString::fromLatin1(quellory::ProductCode);
    SoftTitle = QStringLiteral("Quellory");
    m_ui->Edit_SoftVer->setText(QString::fromLatin1(quellory::Version));
    setWindowTitle(SoftTitle + m_ui->Edit_SoftVer->text());
    m_ui->PageControl1->setTabText(0, SoftTitle);
}

void TForm1::Button1Click() { close(); }

void TForm1::Button2Click()
{
    const std::u16string url = lookups::MakeUpdateUrl(m_endpoints.updateSite, SoftCode.toStdU16String(),
                                                      m_ui->Edit_SoftVer->text().toStdU16String());
    m_openUrl(FromUtf16(url));
}

void TForm1::ComboBox_UrlDblClick()
{
    m_ui->ComboBox_Url->clearEditText();
    m_ui->ComboBox_Url->clear();
}

void TForm1::ComboBox_UrlKeyPress(QChar &key)
{
    const char16_t code = key.unicode();
    const bool allowed = code == 8 || code == 13 || code == u'.' || (code >= u'0' && code <= u'9');
    if (!allowed)
        key = QChar(0);
}

void TForm1::Button4Click() { m_ui->Memo1->clear(); }

void TForm1::Button5Click()
{
    if (const auto address = lookups::FetchPublicAddress(m_endpoints.echo, m_clock(), m_limits.echo))
        m_ui->ComboBox_Url->setEditText(FromUtf16(*address));
}

void TForm1::Button3Click()
{
    const QString address = m_ui->ComboBox_Url->currentText();
    if (address.isEmpty()) {
        ShowMessage(QStringLiteral("请输入要查询的IP地址."));
        return;
    }
    const lookups::LocationLookup found =
        lookups::LookUpLocation(m_endpoints.location, address.toStdU16String(), m_limits.location);
    // A failed request ends in silence, as an answer without "data" does: the result stays as it was.
    // An answer without display text clears it.
    if (!found && !std::holds_alternative<lookups::NoText>(found.Error()))
        return;
    m_ui->Memo1->clear();
    if (found)
        AppendToMemo(FromUtf16(found->text));
}

void TForm1::changeEvent(QEvent *event)
{
    // The window has one size. A title bar that Qt draws itself, on Wayland, offers maximise whatever
    // the window's flags say; a maximised state is given back at once.
    if (event->type() == QEvent::WindowStateChange && windowState().testFlag(Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
    QWidget::changeEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Image1 && event->type() == QEvent::Show) {
        m_ui->Image1->removeEventFilter(this);
        m_ui->Image1->setPixmap(QPixmap(QStringLiteral(":/downloadcode.png")));
    }
    QLineEdit *editor = m_ui->ComboBox_Url->lineEdit();
    if (watched != m_ui->ComboBox_Url && watched != editor)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress)
        return FilterKeyPress(watched, *static_cast<QKeyEvent *>(event));

    // An input method's committed text is typed text too; its pre-edit text is not the field's text.
    if (event->type() == QEvent::InputMethod && watched == editor)
        return FilterInputMethod(*editor, *static_cast<QInputMethodEvent *>(event));

    if (event->type() == QEvent::MouseButtonDblClick && watched == editor) {
        // The editor handles its double click first (it selects a word), then the field empties.
        static_cast<QObject *>(editor)->event(event);
        ComboBox_UrlDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The characters of typed text that pass the key filter, in order.
QString TForm1::PassingCharacters(const QString &typed)
{
    QString passing;
    for (QChar character : typed) {
        ComboBox_UrlKeyPress(character);
        if (!character.isNull())
            passing += character;
    }
    return passing;
}

// Filters characters, not keys: keys that type nothing (Delete, arrows, Home, End, Shift+Insert) and
// the focus keys always reach the editor. Of a key that types several characters, the editor gets
// those that pass. Returns whether the event was taken here.
bool TForm1::FilterKeyPress(QObject *receiver, const QKeyEvent &event)
{
    const int key = event.key();
    if (event.text().isEmpty() || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return false;
    const QString passing = PassingCharacters(event.text());
    if (passing == event.text())
        return false;
    if (!passing.isEmpty()) {
        QKeyEvent filtered(event.type(), key, event.modifiers(), passing, event.isAutoRepeat(),
                           static_cast<quint16>(event.count()));
        QCoreApplication::sendEvent(receiver, &filtered);
    }
    return true;
}

// The committed text keeps only what passes the key filter and replaces what the input method asked
// it to; the pre-edit text goes on as it came. Returns whether the event was taken here.
bool TForm1::FilterInputMethod(QLineEdit &editor, const QInputMethodEvent &event)
{
    const QString passing = PassingCharacters(event.commitString());
    if (passing == event.commitString())
        return false;
    QInputMethodEvent filtered(event.preeditString(), event.attributes());
    filtered.setCommitString(passing, event.replacementStart(), event.replacementLength());
    QCoreApplication::sendEvent(&editor, &filtered);
    return true;
}

// Adds text as a new last line: after a line break or into an empty area the
// text and a line break go in, otherwise a line break and the text.
void TForm1::AppendToMemo(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString current = m_ui->Memo1->toPlainText();
    const bool startsLine = current.isEmpty() || current.endsWith(u'\n');

    // Program output is not part of the user's undo history.
    m_ui->Memo1->setUndoRedoEnabled(false);
    QTextCursor cursor(m_ui->Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(startsLine ? lines + u'\n' : u'\n' + lines);
    m_ui->Memo1->setUndoRedoEnabled(true);

    m_ui->Memo1->setTextCursor(cursor);
    m_ui->Memo1->ensureCursorVisible();
}

void TForm1::ShowMessage(const QString &text)
{
    WorkAreaMessageBox box(QCoreApplication::applicationName(), text, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain "OK", as the box itself has no icon
    box.exec();
}
