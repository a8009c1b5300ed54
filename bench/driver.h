#pragma once
// The benchmark as a whole: each scenario in a child process of its own, the figures beside their
// floors and goals, one table printed and written to a Markdown file.

#include <QString>
#include <QStringList>

namespace bench {

struct DriverOptions {
    QString self; // this program, to start the scenarios
    QString corpus;
    int runs = 5;
    QString output; // the Markdown file to write the table into; empty: print only
    QString command; // the command that reproduces the run, as the file should show it
    QStringList only; // scenario names to run; empty: all
    QString pinnedCpus = QStringLiteral("0,1"); // the cores of the pinned run (taskset -c)
};

int runDriver(const DriverOptions& options);

} // namespace bench
