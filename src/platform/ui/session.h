#pragma once
// The desktop session the program runs in: the display it draws on, and the language Qt's own
// texts are in.

#include <QTranslator>

class QLocale;

namespace platform {

// Before the application object is made. On a Wayland session a program can't place its windows,
// and the viewers' places are part of what they do: there Qt draws through XWayland, falling back
// to Wayland itself only where XWayland isn't there. A platform the user chose stays. Under X the
// windows' pixels go to the server without shared memory.
void chooseDisplayPlatform();

// Qt's own texts, the buttons of its dialogs and message boxes, in the language of `locale` (the
// desktop's in the program) for as long as this lives. The program's own texts stay as they are.
class QtTranslations {
public:
    explicit QtTranslations(const QLocale& locale);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;
    // Whether Qt has a translation for that language here.
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace platform
