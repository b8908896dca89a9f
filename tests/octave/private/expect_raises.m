function expect_raises(body, message, what)
  % body must fail with exactly this message, as the user sees it.
  try
    body();
  catch err
    if ~strcmp(err.message, message)
      error('suite:check', '%s: raised ''%s'', expected ''%s''', what, err.message, message);
    end
    return;
  end
  error('suite:check', '%s: nothing raised, expected ''%s''', what, message);
end
