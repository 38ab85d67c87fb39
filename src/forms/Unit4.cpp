/*
 * Fills a plain widget from its Designer layout, then applies the shared form font.
 */
#include "Unit4.h"

#include "forms.h"
#include "ui_Unit4.h"

TFilters_edit* Filters_edit = nullptr;

TFilters_edit::TFilters_edit(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFilters_edit>())
{
    ui->setupUi(this);
    forms::applyFormFont(this);
}

TFilters_edit::~TFilters_edit() = default;
