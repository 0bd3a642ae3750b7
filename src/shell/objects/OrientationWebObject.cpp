/*
 * Answers the page's "orientation" calls: "lock" checks that its parameter decodes as a text and
 * then rejects with the default error, "unlock" succeeds without doing anything, and "type" logs
 * and rejects.
 */
#include "shell/objects/OrientationWebObject.h"

#include "core/Log.h"

namespace zeb {

OrientationWebObject::OrientationWebObject() {
    functions_ = {
        {"lock",
         [](const WebRequest& request) -> Status {
             auto mask = request.decodeParameters<std::string>();
             // A mask that does not decode returns the decoding error as the call's status instead
             // of rejecting the request.
             if (!mask) {
                 return mask.error();
             }
             ZLOG_ERROR("Not implemented for OS X");
             request.reject(GeneralError::defaultError);
             return Status::ok();
         }},
        {"unlock", [](const WebRequest&) { return Status::ok(); }},
        {"type",
         [](const WebRequest& request) {
             ZLOG_ERROR("Not implemented for OS X");
             ZLOG_ERROR("Error getting orientation type: {}", caseName(GeneralError::defaultError));
             request.reject(GeneralError::defaultError);
             return Status::ok();
         }},
    };
}

} // namespace zeb
