/*
 * Watches the whole application for modal windows and hands each one to an answerer. The event
 * filter queues a call to take(), which waits until the window is exposed, calls the virtual
 * answer() and closes the window if it is still open. ModalAnswerer uses up a list of answers in
 * order, while MessageBoxes presses Ok on message boxes. Both gather unexpected windows and report
 * them in their destructors, at the place in the test where they were created.
 */
#include "support/modals.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace testing {

namespace {

QString describe(const QWidget* modal)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle());
}

void failUnlessFailed(const QString& message, const char* file, int line)
{
    // The first failure is kept, since a later complaint about windows that never opened is often
    // just its consequence.
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), file, line);
}

} // namespace

ModalWatch::ModalWatch()
{
    // Needs the application object to exist already; a filter on it sees the events of other
    // objects too.
    qApp->installEventFilter(this);
}

ModalWatch::~ModalWatch()
{
    qApp->removeEventFilter(this);
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // The type check above makes this cast valid. The timer gets a QPointer because the window
        // may be deleted before it fires, and this watch as its context, so that destroying the
        // watch drops the call.
        auto* widget = static_cast<QWidget*>(watched);
        // Answered from the window's own event loop, which starts once it is shown.
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, this, [this, modal = QPointer<QWidget>(widget)] { take(modal); });
    }
    return false;
}

void ModalWatch::take(const QPointer<QWidget>& modal)
{
    // The window may have been deleted or hidden between the event and this call.
    if (!modal || !modal->isVisible())
        return;
    (void)QTest::qWaitForWindowExposed(modal);
    // Waiting runs the event loop, in which the window can be deleted, so the pointer is tested
    // again; answer() can do the same, hence the test after it.
    if (!modal)
        return;
    answer(modal);
    if (modal && modal->isVisible())
        modal->close();
}

ModalAnswerer::ModalAnswerer(std::vector<Answer> answers, const char* file, int line)
    : m_answers(std::move(answers)), m_file(file), m_line(line)
{
}

ModalAnswerer::~ModalAnswerer()
{
    // With three answers and one window the message says that 2 of 3 never opened.
    if (m_next < m_answers.size())
        failUnlessFailed(QStringLiteral("%1 of %2 expected modal windows never opened")
                             .arg(m_answers.size() - m_next)
                             .arg(m_answers.size()),
                         m_file, m_line);
    if (!m_unexpected.isEmpty())
        failUnlessFailed(QStringLiteral("unexpected modal windows: %1").arg(m_unexpected.join(", ")), m_file, m_line);
}

void ModalAnswerer::answer(QWidget* modal)
{
    // The index moves on before the answer runs, so a second modal window opened from inside that
    // answer gets the next one and not the same one again.
    if (m_next < m_answers.size())
        m_answers[m_next++](modal);
    else
        m_unexpected << describe(modal);
}

MessageBoxes::MessageBoxes(const char* file, int line) : m_file(file), m_line(line) { }

MessageBoxes::~MessageBoxes()
{
    if (!m_unexpected.isEmpty())
        failUnlessFailed(QStringLiteral("unexpected modal windows: %1").arg(m_unexpected.join(", ")), m_file, m_line);
}

void MessageBoxes::answer(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        m_unexpected << describe(modal);
        return;
    }
    // The text is kept even when the box has no Ok button; such a box stays open here and is
    // closed by take().
    texts << box->text();
    captions << box->windowTitle();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        QTest::mouseClick(ok, Qt::LeftButton);
}

Answer pressOk(QString* text)
{
    // The string is held by pointer and filled only when the window is answered, so it must live
    // until then. A failed check leaves just this function, and take() then closes the window.
    return [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY2(box, qPrintable(describe(modal) + " is no message box"));
        if (text)
            *text = box->text();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QVERIFY2(ok, "the message box has no Ok button");
        QTest::mouseClick(ok, Qt::LeftButton);
    };
}

Answer cancel()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        QVERIFY2(dialog, qPrintable(describe(modal) + " is no dialog"));
        // A dialog without a standard Cancel button is rejected directly.
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* button = buttons->button(QDialogButtonBox::Cancel)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        dialog->reject();
    };
}

bool waitUntilReady(QFileDialog* dialog)
{
    if (!QTest::qWaitForWindowExposed(dialog))
        return false;
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        return false;
    const QString folder = dialog->directory().absolutePath();
    // The model lists the folder in the background, so it counts as ready once it has as many rows
    // as the disk has entries: with five files, five rows. The disk is counted just once, so the
    // folder must not change during the wait.
    const qsizetype entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    return QTest::qWaitFor([&] {
        const QModelIndex root = model->index(folder);
        return root.isValid() && model->rowCount(root) == entries;
    });
}

Answer saveAs(const QString& path)
{
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY2(dialog, qPrintable(describe(modal) + " is no file dialog"));
        QVERIFY2(waitUntilReady(dialog), "the Save As dialog never listed its folder");
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY2(name, "the Save As dialog has no file-name box");
        // Typed as a person does: into the focused box, over what it proposed.
        name->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(name->hasFocus());
        name->selectAll();
        QTest::keyClicks(name, path);
        QCOMPARE(name->text(), path);
        // selectedFiles() gives absolute paths, so the path passed in must be absolute too. Save
        // is pressed only once the dialog has taken up the typed name.
        QTRY_COMPARE(dialog->selectedFiles(), QStringList{path});
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    };
}

} // namespace testing
