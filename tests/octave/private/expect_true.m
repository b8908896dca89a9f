function expect_true(condition, what)
  if ~(islogical(condition) && isscalar(condition) && condition)
    error('suite:check', '%s', what);
  end
end
