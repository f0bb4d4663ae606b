/*
 * Drives the main window with synthetic keys and clicks and compares what its controls then show.
 * Qt Test calls initTestCase once, and init and cleanup around each test function and each row of
 * its data table, so every run starts with a fresh TForm1 whose three sites lead to a refusing
 * port. Controls are found by object name. Tests that expect a message box arm a ModalBoxCloser
 * before the click or call that opens it, because that doesn't return while the box is open. Focus
 * and key tests need the window to be active, which init waits for.
 */
#include "formcontrol.h"
#include "loopbackserver.h"
#include "productversion.h"
#include "startup.h"
#include "stylemanager.h"
#include "unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The window's own control that holds the focus (by default the application's
// focus): inner parts (the combo box's editor, the page control's tab bar)
// count as their control.
QString FocusedControl(QWidget *focus = QApplication::focusWidget())
{
    static const QStringList controls = {"Button1",      "Button2",      "Button3", "Button4",     "Button5",
                                         "PageControl1", "ComboBox_Url", "Memo1",   "Edit_SoftVer"};
    // Climbs from the inside out, so the nearest listed control wins: a button on a page is found
    // before PageControl1, which contains it. The combo box's editor has no listed name and leads
    // to its parent, ComboBox_Url.
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (controls.contains(w->objectName()))
            return w->objectName();
    }
    // An empty string means that nothing has the focus, or something outside the listed controls.
    return {};
}

// Closes the next modal box with key and remembers what it showed. Its timers die with it, so a box
// that never came leaves closed false for the test that expected it, and nothing behind for the next.
struct ModalBoxCloser
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QRect geometry;
    bool closed = false;

    // Has to be called before the step that opens the box. The timer fires only once an event loop
    // runs, and that is the box's own loop while the test is held up.
    void closeNextWith(Qt::Key key)
    {
        QTimer::singleShot(0, &m_context, [this, key] { closeWith(key); });
    }

private:
    void closeWith(Qt::Key key)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The box may not be up yet, so this looks again every 10 ms until it is or until the
            // closer is destroyed.
            QTimer::singleShot(10, &m_context, [this, key] { closeWith(key); });
            return;
        }
        // All of this is read while the box is still open, since the geometry and texts are to be
        // those the user would see.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        geometry = box->geometry();
        // The key goes to the focused button, as from a keyboard, and to the box itself only if
        // nothing in it has the focus.
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, key);
        // Tells whether the key itself closed the box. The forced done below comes later and
        // leaves this false, so the test still fails.
        closed = !box->isVisible();
        if (!closed)
            box->done(0); // keeps a failing test from hanging
    }

    QObject m_context;
};

} // namespace

class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows these three names and doesn't count them as tests. A slot whose name ends in
    // _data fills the table for the test of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void identity();
    void maximisingGivesTheStateBack();
    void controlGeometry_data();
    void controlGeometry();
    void focusStartsOnExitButton();
    void downloadCodeShowsWithItsPage();
    void tabChainOnEachPage_data();
    void tabChainOnEachPage();
    void enterOnExitButtonClosesWindow();

    void keyFilterKeepsDigitsAndPoints_data();
    void keyFilterKeepsDigitsAndPoints();
    void inputMethodCommitsAreFiltered_data();
    void inputMethodCommitsAreFiltered();
    void keyWithSeveralCharactersKeepsThosePassing();
    void editingKeysStillWork();
    void pasteOnlyByShiftInsert();
    void enterAddsNoListEntry();
    void doubleClickEmptiesField();
    void clearButtonEmptiesResultArea();
    void emptyFieldShowsMessage_data();
    void emptyFieldShowsMessage();
    void messageBoxStandsInTheWorkArea();

    // Both work on the look of the whole application, which init doesn't reset. Qt Test runs the
    // slots in the order of declaration, so these come after the tests of the window.
    void styleFoundByNameInAnyCase();
    void missingStyleIsReported();

private:
    // Finds the control in the current form, so the pointer must not be kept beyond one test:
    // cleanup destroys the form with its controls.
    template <typename T> T *control(const char *name) const { return FormControl<T>(*m_form, name); }
    void focusAddressField();
    void type(const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> &keys);

    // Declared before m_form and therefore destroyed after it, so the port refuses for as long as
    // a window could ask.
    const DeadLoopbackPort m_deadPort;
    std::unique_ptr<TForm1> m_form;
};

// Runs once, before the first TForm1 is built.
void WindowTest::initTestCase() { PrepareApplication(); }

void WindowTest::init()
{
    // No test here expects a lookup: every site the window could reach is a port that refuses.
    const std::u16string nowhere = m_deadPort.BaseUrl();
    m_form = std::make_unique<TForm1>(lookups::Endpoints{nowhere, nowhere, nowhere});
    m_form->show();
    // Keys go to the application's focus widget, which exists only while a window is active. If
    // this fails, Qt Test doesn't run the test function.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void WindowTest::cleanup() { m_form.reset(); }

void WindowTest::focusAddressField()
{
    control<QComboBox>("ComboBox_Url")->setFocus();
    // Focus may arrive with a later event, so this keeps processing events until it does.
    QTRY_COMPARE(FocusedControl(), QStringLiteral("ComboBox_Url"));
}

// Sends each key to whatever holds the focus, as a keyboard does.
void WindowTest::type(const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> &keys)
{
    // The focus widget is asked for anew before each key, since a Tab in the list moves the focus.
    for (const auto &[key, modifiers] : keys)
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void WindowTest::identity()
{
    // Name and version stand together without a space.
    QCOMPARE(m_form->windowTitle(), "Quellory" + QString::fromLatin1(quellory::Version));
    QCOMPARE(SoftTitle, QStringLiteral("Quellory"));
    QCOMPARE(SoftCode, QStringLiteral("norvatel"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quellory"));

    auto *pages = control<QTabWidget>("PageControl1");
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(0), QStringLiteral("Quellory"));
    QCOMPARE(pages->tabText(1), QStringLiteral("手机安卓版"));
    QCOMPARE(pages->tabText(2), QStringLiteral("关于"));
    // The object names don't follow the positions: the second tab is TabSheet3 and the third
    // TabSheet2.
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("TabSheet3"));
    QCOMPARE(pages->widget(2)->objectName(), QStringLiteral("TabSheet2"));
    QCOMPARE(pages->currentIndex(), 0);

    auto *version = control<QLineEdit>("Edit_SoftVer");
    // The form holds no version of its own: the field shows the project's.
    QCOMPARE(version->text(), QString::fromLatin1(quellory::Version));
    QVERIFY(!version->isVisible());

    QCOMPARE(m_form->size(), QSize(406, 303));
    // Equal minimum and maximum fix the size, so the window can't be resized at its edges.
    QCOMPARE(m_form->minimumSize(), QSize(406, 303));
    QCOMPARE(m_form->maximumSize(), QSize(406, 303));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);

    // A size in pixels keeps the text in step with the pixel geometry that controlGeometry checks,
    // whatever the screen's resolution.
    QCOMPARE(m_form->font().pixelSize(), 13);
    // This is the family asked for, not the one found, so the check also holds on a machine
    // without that font.
    QCOMPARE(m_form->font().families().value(0), QStringLiteral("Microsoft YaHei"));

    auto *status = control<QStatusBar>("StatusBar1");
    QVERIFY(status->currentMessage().isEmpty());
    QVERIFY(!status->isSizeGripEnabled());

    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("www.quellory.com"));
    QCOMPARE(control<QComboBox>("ComboBox_Url")->count(), 0);
}

// A title bar drawn by Qt on Wayland asks for the maximised state whatever the window's flags say.
void WindowTest::maximisingGivesTheStateBack()
{
    m_form->setWindowState(Qt::WindowMaximized);
    // Compared at once and without waiting, so the form has to give the state back before
    // setWindowState returns.
    QCOMPARE(m_form->windowState(), Qt::WindowNoState);
    QCOMPARE(m_form->size(), QSize(406, 303));

    // Only the maximised bit may be taken away: minimised and maximised together must leave the
    // window minimised, not restore it.
    m_form->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    QCOMPARE(m_form->windowState(), Qt::WindowMinimized);
    m_form->setWindowState(Qt::WindowNoState);
    QCOMPARE(m_form->windowState(), Qt::WindowNoState);
}

void WindowTest::downloadCodeShowsWithItsPage()
{
    auto *picture = control<QLabel>("Image1");
    QVERIFY(picture->pixmap().isNull()); // not decoded while its page is hidden
    control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QVERIFY(picture->isVisible());
    // A pixmap may store its pixels in another format than the decoded file, so both sides are
    // brought to the same one before they are compared.
    QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
             QImage(QStringLiteral(":/downloadcode.png")).convertToFormat(QImage::Format_ARGB32));
}

void WindowTest::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    // Empty where the control has no caption to compare, as for the picture, the edit fields and
    // the status bar.
    QTest::addColumn<QString>("caption");
    // Relative to the parent widget, so GroupBox2 at 0,0 means the corner of its page and not of
    // the window.
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("exit") << "Button1"
                          << "退出" << QRect(303, 255, 75, 25);
    QTest::newRow("update") << "Button2"
                            << "软件更新" << QRect(213, 255, 75, 25);
    QTest::newRow("pages") << "PageControl1"
                           << "" << QRect(0, 0, 406, 249);
    QTest::newRow("status") << "StatusBar1"
                            << "" << QRect(0, 284, 406, 19);
    QTest::newRow("version") << "Edit_SoftVer"
                             << "" << QRect(86, 256, 121, 27);
    QTest::newRow("query group") << "GroupBox2"
                                 << "" << QRect(0, 0, 398, 217);
    QTest::newRow("address label") << "Label2"
                                   << "IP地址" << QRect(16, 21, 38, 19);
    QTest::newRow("address") << "ComboBox_Url"
                             << "" << QRect(60, 17, 132, 27);
    QTest::newRow("query") << "Button3"
                           << "查询" << QRect(198, 19, 58, 25);
    QTest::newRow("result") << "Memo1"
                            << "" << QRect(16, 50, 369, 151);
    QTest::newRow("clear") << "Button4"
                           << "清空" << QRect(262, 19, 59, 25);
    QTest::newRow("own address") << "Button5"
                                 << "本机IP" << QRect(327, 19, 58, 25);
    QTest::newRow("mobile group") << "GroupBox3"
                                  << "承诺:绿色无广告，手机浏览器扫描二维码即可下载安装" << QRect(0, 0, 398, 212);
    QTest::newRow("download code") << "Image1"
                                   << "" << QRect(96, 32, 161, 161);
}

void WindowTest::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    // Looked up as a plain QWidget because the rows name controls of different classes.
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // The caption is compared according to the class. Image1 is a label with a picture, and its
    // empty caption takes it past the label branch; controls that match no branch are checked by
    // geometry alone.
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto *label = qobject_cast<QLabel *>(widget); label && !caption.isEmpty())
        QCOMPARE(label->text(), caption);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(group->title(), caption);
}

// Nothing has been pressed or focused since init, and enterOnExitButtonClosesWindow relies on this
// start.
void WindowTest::focusStartsOnExitButton() { QCOMPARE(FocusedControl(), QStringLiteral("Button1")); }

void WindowTest::tabChainOnEachPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("chain");
    // Each chain is one full round: it starts with the control after Button1 and ends on Button1
    // itself.
    QTest::newRow("query page") << 0 << QStringList{"Button2", "PageControl1", "ComboBox_Url", "Button3",
                                                    "Memo1",   "Button4",      "Button5",      "Button1"};
    // The controls of the query page are hidden here and drop out of the chain.
    QTest::newRow("mobile page") << 1 << QStringList{"Button2", "PageControl1", "Button1"};
    QTest::newRow("about page") << 2 << QStringList{"Button2", "PageControl1", "Button1"};
}

void WindowTest::tabChainOnEachPage()
{
    QFETCH(int, page);
    QFETCH(QStringList, chain);
    control<QTabWidget>("PageControl1")->setCurrentIndex(page);
    control<QPushButton>("Button1")->setFocus();
    QTRY_COMPARE(FocusedControl(), QStringLiteral("Button1"));

    QStringList forward;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        type({{Qt::Key_Tab, Qt::NoModifier}});
        forward << FocusedControl();
    }
    QCOMPARE(forward, chain);

    QStringList backward;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier.
        type({{Qt::Key_Backtab, Qt::ShiftModifier}});
        backward << FocusedControl();
    }
    // Going back from Button1, the first stop is the one before it, so the reversed chain skips
    // its first entry and gets Button1 at the end. For Button2, PageControl1, Button1 that gives
    // PageControl1, Button2, Button1.
    QStringList reversed(chain.rbegin() + 1, chain.rend());
    reversed << "Button1";
    QCOMPARE(backward, reversed);
}

void WindowTest::enterOnExitButtonClosesWindow()
{
    // The key goes to the exit button only because it has the focus from the start.
    type({{Qt::Key_Return, Qt::NoModifier}});
    QTRY_VERIFY(!m_form->isVisible());
}

void WindowTest::keyFilterKeepsDigitsAndPoints_data()
{
    using Keys = QList<QPair<Qt::Key, Qt::KeyboardModifiers>>;
    // The test function has to fetch this column as the same type, hence the same alias in both.
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("expected");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("letters dropped") << Keys{{Qt::Key_1, none},      {Qt::Key_A, none}, {Qt::Key_2, none},
                                             {Qt::Key_Period, none}, {Qt::Key_B, none}, {Qt::Key_3, none}}
                                     << "12.3";
    QTest::newRow("space comma colon hyphen")
        << Keys{{Qt::Key_4, none},     {Qt::Key_Space, none}, {Qt::Key_Comma, none}, {Qt::Key_Colon, Qt::ShiftModifier},
                {Qt::Key_Minus, none}, {Qt::Key_5, none}}
        << "45";
    QTest::newRow("keypad digits") << Keys{{Qt::Key_7, Qt::KeypadModifier}, {Qt::Key_Period, Qt::KeypadModifier}}
                                   << "7.";
    // Escape must not empty the field and Return must not select or submit its text; otherwise the
    // 8 would not end up behind the 9.
    QTest::newRow("escape and enter change nothing")
        << Keys{{Qt::Key_9, none}, {Qt::Key_Escape, none}, {Qt::Key_Return, none}, {Qt::Key_8, none}} << "98";
    QTest::newRow("backspace deletes before caret")
        << Keys{{Qt::Key_1, none}, {Qt::Key_2, none}, {Qt::Key_Backspace, none}, {Qt::Key_3, none}} << "13";
    QTest::newRow("backspace on empty field") << Keys{{Qt::Key_Backspace, none}} << "";
    // The last digit is the proof: had Ctrl+A selected the text, the 3 would have replaced it and
    // left "3". With Ctrl+X or Ctrl+Z at work, the 12 would not have survived either.
    QTest::newRow("ctrl letters dropped") << Keys{{Qt::Key_1, none},
                                                  {Qt::Key_2, none},
                                                  {Qt::Key_A, Qt::ControlModifier},
                                                  {Qt::Key_X, Qt::ControlModifier},
                                                  {Qt::Key_Z, Qt::ControlModifier},
                                                  {Qt::Key_3, none}}
                                          << "123";
}

void WindowTest::keyFilterKeepsDigitsAndPoints()
{
    using Keys = QList<QPair<Qt::Key, Qt::KeyboardModifiers>>;
    QFETCH(Keys, keys);
    QFETCH(QString, expected);
    focusAddressField();
    type(keys);
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), expected);
    // Typing alone must not add an entry to the drop-down list.
    QCOMPARE(control<QComboBox>("ComboBox_Url")->count(), 0);
}

void WindowTest::inputMethodCommitsAreFiltered_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("expected");
    // Only ASCII digits and the ASCII point pass. The full-width １ and ２ and the Chinese full stop
    // are dropped like letters, which leaves the 3.
    QTest::newRow("full-width digits, letters and Chinese dropped")
        << "" << false << "" << QStringLiteral("１２。3a中") << "3";
    QTest::newRow("digits and points pass") << "" << false << ""
                                            << "1.2"
                                            << "1.2";
    // The commit loses its x and the 2 goes in at the caret, behind "10.".
    QTest::newRow("appended at the caret") << "10." << false << ""
                                           << "x2"
                                           << "10.2";
    QTest::newRow("selection replaced") << "999" << true << "" << QStringLiteral("7ａ") << "7";
    // As with typed characters, what is dropped never reaches the editor, and so never replaces anything.
    QTest::newRow("selection kept when nothing passes") << "999" << true << ""
                                                        << "ab"
                                                        << "999";
    // Text still being composed is no part of the field's text, so "12" stays as it is.
    QTest::newRow("pre-edit text alone changes nothing") << "12" << false << QStringLiteral("zhong") << ""
                                                         << "12";
}

// What an input method commits reaches the field as typed characters do.
void WindowTest::inputMethodCommitsAreFiltered()
{
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(QString, expected);
    focusAddressField();
    QLineEdit *editor = control<QComboBox>("ComboBox_Url")->lineEdit();
    // setText leaves the caret at the end, where the row that appends needs it.
    editor->setText(before);
    if (selectAll)
        editor->selectAll();

    // One event carries both the text still being composed and the text committed. It is sent
    // straight to the editor, so no input method has to be installed.
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(editor, &event);
    QCOMPARE(editor->text(), expected);
}

void WindowTest::keyWithSeveralCharactersKeepsThosePassing()
{
    focusAddressField();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::NoModifier);
    // A single key press can carry several characters. Each is judged on its own: "1a.b2" is cut
    // to "1.2", and behind the 1 already typed that makes "11.2".
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("1a.b2"));
    QCoreApplication::sendEvent(QApplication::focusWidget(), &typed);
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), QStringLiteral("11.2"));
}

void WindowTest::editingKeysStillWork()
{
    focusAddressField();
    // Home and Delete turn 123 into 23; End and Left put the caret before the 3, where the point
    // gives 2.3.
    type({{Qt::Key_1, Qt::NoModifier},
          {Qt::Key_2, Qt::NoModifier},
          {Qt::Key_3, Qt::NoModifier},
          {Qt::Key_Home, Qt::NoModifier},
          {Qt::Key_Delete, Qt::NoModifier},
          {Qt::Key_End, Qt::NoModifier},
          {Qt::Key_Left, Qt::NoModifier},
          {Qt::Key_Period, Qt::NoModifier}});
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), QStringLiteral("2.3"));

    // A selection goes with one Backspace.
    type({{Qt::Key_Home, Qt::ShiftModifier}, {Qt::Key_Backspace, Qt::NoModifier}});
    // The caret stood behind the point, so Shift+Home selected "2." and the Backspace left the 3.
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), QStringLiteral("3"));
}

void WindowTest::pasteOnlyByShiftInsert()
{
    // Typed, these letters and the space would be dropped. Arriving whole by Shift+Insert, they
    // show that pasted text isn't filtered.
    QApplication::clipboard()->setText(QStringLiteral("ab c"));
    focusAddressField();
    type({{Qt::Key_V, Qt::ControlModifier}});
    // Ctrl+V is held back like the other Ctrl letters, so the field is still empty.
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), QString());
    type({{Qt::Key_Insert, Qt::ShiftModifier}});
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), QStringLiteral("ab c"));
}

void WindowTest::enterAddsNoListEntry()
{
    focusAddressField();
    // Both the main Return key and the keypad's Enter are tried. By default an editable QComboBox
    // adds its text to the list on Return, which must not happen here.
    type({{Qt::Key_1, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}});
    auto *address = control<QComboBox>("ComboBox_Url");
    QCOMPARE(address->count(), 0);
    QCOMPARE(address->currentText(), QStringLiteral("1"));
    // The result area stays empty too, so neither key wrote anything there.
    QCOMPARE(control<QPlainTextEdit>("Memo1")->toPlainText(), QString());
}

void WindowTest::doubleClickEmptiesField()
{
    auto *address = control<QComboBox>("ComboBox_Url");
    address->setEditText(QStringLiteral("203.0.113.7"));
    control<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("kept"));

    // On the drop-down button the double click changes nothing.
    const QPoint arrow(address->width() - 5, address->height() / 2);
    // The point is 5 pixels inside the right edge of the combo box, on its arrow and outside the
    // editor.
    QTest::mouseDClick(address, Qt::LeftButton, Qt::NoModifier, arrow);
    // The click may have opened the list, which would otherwise catch the next double click.
    address->hidePopup();
    QCOMPARE(address->currentText(), QStringLiteral("203.0.113.7"));

    // QTest sends the event to the widget it is given, so this has to be the inner editor and not
    // the combo box.
    QTest::mouseDClick(address->lineEdit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(address->currentText(), QString());
    QCOMPARE(address->count(), 0);
    // Only the address is emptied; the result area keeps its text.
    QCOMPARE(control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("kept"));
}

void WindowTest::clearButtonEmptiesResultArea()
{
    auto *memo = control<QPlainTextEdit>("Memo1");
    control<QComboBox>("ComboBox_Url")->setEditText(QStringLiteral("1.2.3.4"));
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("typed by the user"));
    QTest::mouseClick(control<QPushButton>("Button4"), Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), QString());
    // The reverse of the double click: the result area is emptied and the address stays.
    QCOMPARE(control<QComboBox>("ComboBox_Url")->currentText(), QStringLiteral("1.2.3.4"));
}

void WindowTest::emptyFieldShowsMessage_data()
{
    // Return, Space and Escape must each close the box, and each row gets a window and a closer of
    // its own.
    QTest::addColumn<Qt::Key>("closingKey");
    QTest::newRow("enter") << Qt::Key_Return;
    QTest::newRow("space") << Qt::Key_Space;
    QTest::newRow("escape") << Qt::Key_Escape;
}

void WindowTest::emptyFieldShowsMessage()
{
    QFETCH(Qt::Key, closingKey);
    control<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("earlier result"));

    ModalBoxCloser closer;
    // Armed before the click, because mouseClick doesn't return until the box is closed.
    closer.closeNextWith(closingKey);
    QTest::mouseClick(control<QPushButton>("Button3"), Qt::LeftButton);

    // Checked first: the closer's icon starts out as NoIcon, so the comparison below would pass
    // even if no box had come.
    QVERIFY(closer.closed);
    QCOMPARE(closer.title, QStringLiteral("Quellory"));
    QCOMPARE(closer.text, QStringLiteral("请输入要查询的IP地址."));
    QCOMPARE(closer.icon, QMessageBox::NoIcon);
    // Exactly one button, with its label in English beside the Chinese text.
    QCOMPARE(closer.buttons, QStringList{"OK"});
    // A refused query leaves the earlier result in place.
    QCOMPARE(control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("earlier result"));
    // The window takes the focus back where it was when it is active again.
    QTRY_COMPARE(FocusedControl(m_form->focusWidget()), QStringLiteral("Button3"));
}

// Wherever the main window stands, the box stands in the middle of the work area.
void WindowTest::messageBoxStandsInTheWorkArea()
{
    // The part of the screen that panels and docks leave free.
    const QRect workArea = m_form->screen()->availableGeometry();
    // In the corner, the window's middle lies far from that of the work area, so a box centred on
    // its parent would fail.
    m_form->move(workArea.topLeft());
    QTRY_COMPARE(m_form->pos(), workArea.topLeft());

    ModalBoxCloser closer;
    closer.closeNextWith(Qt::Key_Escape);
    QTest::mouseClick(control<QPushButton>("Button3"), Qt::LeftButton);
    QVERIFY(closer.closed);
    // QRect::center rounds to whole pixels, so the centres are taken as QRectF. The tolerance of 1
    // is for odd sizes: a box 301 wide in an area 1000 wide would have to start at 349.5, and is
    // half a pixel off at best.
    const QPointF offCentre = QRectF(closer.geometry).center() - QRectF(workArea).center();
    QVERIFY2(std::abs(offCentre.x()) <= 1 && std::abs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("box at %1,%2 %3x%4")
                            .arg(closer.geometry.x())
                            .arg(closer.geometry.y())
                            .arg(closer.geometry.width())
                            .arg(closer.geometry.height())));
}

void WindowTest::styleFoundByNameInAnyCase()
{
    // Start from the platform's own look, so that only this call can bring the style's back.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
    // These two make sure that the reset worked. Without them, a look left over from earlier could
    // satisfy the checks below.
    QVERIFY(QApplication::palette().color(QPalette::Highlight) != QColor("#2b7bd6"));
    QVERIFY(qApp->styleSheet().isEmpty());

    // The name differs from "Tablet Light" in case only. Both the palette and the style sheet are
    // checked, since a style has to bring both.
    QVERIFY(StyleManager::TrySetStyle(QStringLiteral("tablet LIGHT"), true));
    QCOMPARE(QApplication::palette().color(QPalette::Base), QColor("#ffffff"));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor("#2b7bd6"));
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QTabBar::tab")));
}

void WindowTest::missingStyleIsReported()
{
    // An empty folder, passed as the place to look for styles, makes even an existing name fail.
    const QTemporaryDir noStyles;
    ModalBoxCloser closer;
    closer.closeNextWith(Qt::Key_Escape);
    QVERIFY(!StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), true, noStyles.path()));
    QVERIFY(closer.closed);
    QCOMPARE(closer.text, QStringLiteral("Style 'Tablet Light' not found"));

    // Without the box nothing is shown and the answer is the same.
    QVERIFY(!StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), false, noStyles.path()));
    // Looks in the default place, where the test above finds "Tablet Light": the beginning of a
    // name is not enough. The false also keeps a box from opening that nobody would close.
    QVERIFY(!StyleManager::TrySetStyle(QStringLiteral("Tablet"), false));
}

// Creates the QApplication and then runs the class. As the class with Q_OBJECT stands in a .cpp,
// the code that moc generates for it has to be included at the end.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
