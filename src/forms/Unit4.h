/*
 * Declares a form widget; the unique_ptr to an incomplete Ui class needs the destructor defined
 * elsewhere.
 */
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFilters_edit;
}

class TFilters_edit : public QWidget {
    Q_OBJECT
public:
    explicit TFilters_edit(QWidget* parent = nullptr);
    ~TFilters_edit() override;

private:
    std::unique_ptr<Ui::TFilters_edit> ui;
};

extern TFilters_edit* Filters_edit;
