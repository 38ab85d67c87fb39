/*
 * Keeps the text twice: UTF-8 for what(), QString for message().
 */
#include "toolerror.h"

namespace logtool {

ToolError::ToolError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace logtool
