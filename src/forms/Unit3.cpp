/*
 * Sets up a form window from its Designer layout and applies the shared font.
 */
#include "Unit3.h"

#include "forms.h"
#include "ui_Unit3.h"

TFreq_edit* Freq_edit = nullptr;

TFreq_edit::TFreq_edit(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFreq_edit>())
{
    ui->setupUi(this);
    forms::applyFormFont(this);
}

TFreq_edit::~TFreq_edit() = default;
