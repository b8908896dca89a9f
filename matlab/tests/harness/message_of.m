function message = message_of(call)
%MESSAGE_OF  The message of the error that call() raises, or '' when it returns.
message = '';
try
  call();
catch
  message = lasterr();
end
