#include "console_quiet.h"

#include <QtGlobal>

#include <opencv2/core/utils/logger.hpp>

namespace {

QtMessageHandler _qt_default = nullptr;

void drop_message(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // A fatal message ends the process right after: its reason is worth the one line.
    if (type == QtFatalMsg && _qt_default)
        _qt_default(type, context, text);
}

} // namespace

void quiet_console()
{
    if (qEnvironmentVariableIsSet("ORLAVO_LOG"))
        return;
    _qt_default = qInstallMessageHandler(drop_message);
    if (!qEnvironmentVariableIsSet("OPENCV_LOG_LEVEL"))
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}
