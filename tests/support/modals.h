#pragma once
// Answering the program's modal windows as a person does: each one is answered from inside its own
// event loop once it is on the screen, and only while the answerer that expects it lives, so a
// window can never be answered by a helper left over from an earlier test.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class QFileDialog;

namespace testing {

using Answer = std::function<void(QWidget* modal)>;

// Hands every modal window that opens while it lives to answer(), once the window is exposed. A
// window still open after its answer is closed as with its close box, so a failed check inside an
// answer can't leave the test waiting.
class ModalWatch : public QObject {
protected:
    ModalWatch();
    ~ModalWatch() override;
    virtual void answer(QWidget* modal) = 0;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void take(const QPointer<QWidget>& modal);
};

// Answers the modal windows that open while it lives with `answers`, in turn. One more is closed
// and counted as unexpected. When it goes out of scope the test fails if a window it was waiting
// for never came, or one came that nobody expected.
class ModalAnswerer : public ModalWatch {
public:
    explicit ModalAnswerer(std::vector<Answer> answers, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());
    ~ModalAnswerer() override;
    std::size_t answered() const { return m_next; }
    const QStringList& unexpected() const { return m_unexpected; }

private:
    void answer(QWidget* modal) override;
    std::vector<Answer> m_answers;
    std::size_t m_next = 0;
    QStringList m_unexpected;
    const char* m_file;
    int m_line;
};

// Presses Ok on every message box that opens while it lives and keeps what each said; any other
// modal window is closed and fails the test when this goes out of scope.
class MessageBoxes : public ModalWatch {
public:
    explicit MessageBoxes(const char* file = __builtin_FILE(), int line = __builtin_LINE());
    ~MessageBoxes() override;
    QStringList texts;
    QStringList captions;

private:
    void answer(QWidget* modal) override;
    QStringList m_unexpected;
    const char* m_file;
    int m_line;
};

// Answers: a message box read (its text into *text when given) and left with Ok; a dialog left
// with Cancel; a Save As dialog given `path` through its file-name box and left with Save.
Answer pressOk(QString* text = nullptr);
Answer cancel();
Answer saveAs(const QString& path);

// Waits until the file dialog is on the screen and has listed the folder it shows: before that,
// what it would save to can still change under the user's hands.
bool waitUntilReady(QFileDialog* dialog);

} // namespace testing
