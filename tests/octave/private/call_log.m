function entries = call_log()
  % The fake library's calls since the last reset or clearlog, as a row.
  entries = fakectl('log')';
end
