#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace data {
class Field;
}

namespace platform {

class DataSource;

// What a data-aware box shares: the data source and field it shows, and the way typed text reaches
// the data set.
class FieldLink {
public:
    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& name);

protected:
    explicit FieldLink(QWidget* control) : m_control(control) {}
    ~FieldLink() = default;

    // The field of the current row, or nullptr while there is none to show (no data set, closed, empty,
    // no such field).
    data::Field* currentField() const;
    // Whether typing can change the field now.
    bool canEdit() const;
    // Starts an edit of the row (if none is under way) and sets the field; empty text stores NULL.
    void write(const QString& text);
    // Shows the field's value again; called on every data change.
    virtual void refresh() = 0;

private:
    QWidget* m_control;
    QPointer<DataSource> m_source;
    QString m_field;
};

// An edit box showing one field of the data source's current row. Typing starts an edit of that row;
// the data set keeps the change pending until it is posted or cancelled.
class DBEdit : public QLineEdit, public FieldLink {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    bool m_refreshing = false;
};

// A memo showing one field of the current row as lines. The data keeps the old platform's line breaks
// (CR LF); Tab moves the focus on, as in every other box of a window.
class DBMemo : public QPlainTextEdit, public FieldLink {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    void edited();
    bool m_refreshing = false;
};

} // namespace platform
