function [identifier, message] = error_of(call)
%ERROR_OF  The identifier and message of the error call() raises ('' when it returns).
identifier = '';
message = '';
try
  call();
catch err
  identifier = err.identifier;
  message = err.message;
end
