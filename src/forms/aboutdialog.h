#pragma once

// «О программе»: the program's name and version, the log's full path and the database engine's version.

#include <QDialog>

class QLabel;

namespace forms {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // `log`: the open log's path (empty while none is open).
    explicit AboutDialog(const QString& log, QWidget* parent = nullptr);

    // The lines the window shows, as plain text.
    QString text() const;

    static QString programVersion();

private:
    QLabel* m_text;
};

} // namespace forms
